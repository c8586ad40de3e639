// AndroidApi answered through JNI: Qt for Android only, not built or tested on the development
// machines. Each method makes the Android call that androidapi.h names beside it.
#pragma once

#include "platform/androidapi.h"

#include <QList>
#include <QMutex>

namespace velmora {

class JniAndroidApi : public AndroidApi
{
public:
    JniAndroidApi();

    AndroidDocumentPtr documentFromTreeUri(const QString &treeUri) override;
    QStringList persistedUriPermissions() override;
    void takePersistableUriPermission(const QString &uri, int flags) override;
    int openFileDescriptor(const QString &uri, const QString &mode) override;
    void registerActivityResultListener(ActivityResultListener *listener) override;
    void unregisterActivityResultListener(ActivityResultListener *listener) override;
    void startActivityForResult(const QString &action, int requestCode) override;
    void startActivity(const AndroidIntent &intent) override;
    void showToast(const QString &text, bool longDuration) override;
    int sdkInt() override;
    QString release() override;
    void runOnAndroidUiThread(std::function<void()> work) override;
    void setDecorFitsSystemWindows(bool fits) override;
    void setNavigationBarContrastEnforced(bool enforced) override;
    void setStatusBarColor(unsigned argb) override;
    void setNavigationBarColor(unsigned argb) override;
    bool setAppearanceLightSystemBars(bool light) override;
    void setOnApplyWindowInsetsListener(std::function<void(AndroidInsets)> listener) override;
    void requestApplyInsets() override;

    // From the Java glue, on the Android UI thread.
    void deliverActivityResult(int requestCode, int resultCode, const QString &dataUri);
    void deliverInsets(const AndroidInsets &insets);

private:
    QMutex m_mutex;   // the lists are read on the Android UI thread, changed on the GUI thread
    QList<ActivityResultListener *> m_listeners;
    std::function<void(AndroidInsets)> m_insetsListener;
};

} // namespace velmora
