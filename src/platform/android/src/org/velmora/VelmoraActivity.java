// The host activity: Qt's activity, plus the two calls from Android back into the program that
// Qt does not route itself, the activity results and the window insets.
package org.velmora;

import android.content.Intent;
import android.net.Uri;
import android.view.View;
import androidx.core.graphics.Insets;
import androidx.core.view.OnApplyWindowInsetsListener;
import androidx.core.view.ViewCompat;
import androidx.core.view.WindowInsetsCompat;
import org.qtproject.qt.android.bindings.QtActivity;

public class VelmoraActivity extends QtActivity
{
    // Every answer goes to the program's listener list, which decides who hears it.
    private static native void nativeActivityResult(int requestCode, int resultCode, String dataUri);
    private static native void nativeWindowInsets(int left, int top, int right, int bottom);

    @Override
    protected void onActivityResult(int requestCode, int resultCode, Intent data)
    {
        super.onActivityResult(requestCode, resultCode, data);
        Uri uri = data != null ? data.getData() : null;
        nativeActivityResult(requestCode, resultCode, uri != null ? uri.toString() : null);
    }

    // Called from the program on the UI thread; the listener lives as long as the view.
    public static void listenForInsets(View contentView)
    {
        ViewCompat.setOnApplyWindowInsetsListener(contentView, new OnApplyWindowInsetsListener() {
            @Override
            public WindowInsetsCompat onApplyWindowInsets(View view, WindowInsetsCompat insets)
            {
                Insets bars = insets.getInsets(WindowInsetsCompat.Type.systemBars()
                                               | WindowInsetsCompat.Type.displayCutout());
                nativeWindowInsets(bars.left, bars.top, bars.right, bars.bottom);
                return insets;   // not consumed
            }
        });
    }
}
