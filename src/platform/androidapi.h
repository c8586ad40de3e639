// The Android services the program uses, as a small interface of our own. Each method stands for
// one Android call (named beside it); the storage and the window integration are written against
// it, so they build and are tested anywhere. src/platform/android/ answers it through JNI on
// Android; tests answer it with a provider backed by a temporary folder.
//
// Threads: documents, descriptors and permissions may be used from any thread (a load or save
// worker uses them); the window calls must run on the Android UI thread (runOnAndroidUiThread);
// activity results and window insets arrive on the Android UI thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

namespace velmora {

// A Java exception raised by an Android call.
class AndroidError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class AndroidDocument;
using AndroidDocumentPtr = std::shared_ptr<AndroidDocument>;

// One document of a granted tree: androidx.documentfile.provider.DocumentFile. Null results
// (no such document, none could be made) are null pointers or null texts.
class AndroidDocument
{
public:
    virtual ~AndroidDocument() = default;

    virtual QList<AndroidDocumentPtr> listFiles() = 0;                          // listFiles()
    [[nodiscard]] virtual bool isFile() = 0;                                     // isFile()
    [[nodiscard]] virtual bool isDirectory() = 0;                                // isDirectory()
    [[nodiscard]] virtual bool exists() = 0;                                     // exists()
    [[nodiscard]] virtual QString getName() = 0;                                 // getName(), null when none
    [[nodiscard]] virtual QString getUri() = 0;                                  // getUri().toString()
    virtual AndroidDocumentPtr findFile(const QString &displayName) = 0;         // findFile(name)
    virtual AndroidDocumentPtr createFile(const QString &mimeType, const QString &displayName) = 0; // createFile
    virtual AndroidDocumentPtr createDirectory(const QString &displayName) = 0;  // createDirectory(name)
    virtual bool deleteDocument() = 0;                                           // delete()
};

// The window insets of the system bars and the display cutout, in pixels.
struct AndroidInsets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const AndroidInsets &, const AndroidInsets &) = default;
};

// An intent started without waiting for a result: new Intent(action), with setData(Uri.parse(data)),
// addCategory(category), setType(type) and putExtra(DocumentsContract.EXTRA_INITIAL_URI,
// Uri.parse(initialUri)) for the parts that are not empty.
struct AndroidIntent {
    QString action;
    QString data;
    QString category;
    QString type;
    QString initialUri;
    friend bool operator==(const AndroidIntent &, const AndroidIntent &) = default;
};

// Receives activity results: the host activity's onActivityResult(requestCode, resultCode, data).
class ActivityResultListener
{
public:
    virtual ~ActivityResultListener() = default;
    // `dataUri` is data.getData().toString(), null when the answer carries no intent or no URI.
    virtual void onActivityResult(int requestCode, int resultCode, const QString &dataUri) = 0;
};

class AndroidApi
{
public:
    // android.app.Activity
    static constexpr int RESULT_OK = -1;
    static constexpr int RESULT_CANCELED = 0;
    // android.content.Intent
    static constexpr int FLAG_GRANT_READ_URI_PERMISSION = 0x1;
    static constexpr int FLAG_GRANT_WRITE_URI_PERMISSION = 0x2;
    static inline const QString ACTION_OPEN_DOCUMENT_TREE = QStringLiteral("android.intent.action.OPEN_DOCUMENT_TREE");
    static inline const QString ACTION_GET_CONTENT = QStringLiteral("android.intent.action.GET_CONTENT");
    static inline const QString CATEGORY_OPENABLE = QStringLiteral("android.intent.category.OPENABLE");
    // android.graphics.Color
    static constexpr unsigned TRANSPARENT = 0x00000000u;
    [[nodiscard]] static constexpr unsigned rgb(int r, int g, int b)
    {
        return 0xff000000u | (unsigned(r) << 16) | (unsigned(g) << 8) | unsigned(b);
    }

    virtual ~AndroidApi() = default;

    // ---- Storage Access Framework, through the application context's ContentResolver.
    // DocumentFile.fromTreeUri(getApplicationContext(), Uri.parse(treeUri)); null when none.
    virtual AndroidDocumentPtr documentFromTreeUri(const QString &treeUri) = 0;
    // getContentResolver().getPersistedUriPermissions(), each UriPermission.getUri().toString().
    virtual QStringList persistedUriPermissions() = 0;
    // getContentResolver().takePersistableUriPermission(Uri.parse(uri), flags). Throws AndroidError.
    virtual void takePersistableUriPermission(const QString &uri, int flags) = 0;
    // getContentResolver().openFileDescriptor(Uri.parse(uri), mode).detachFd(): a raw descriptor
    // that the caller owns and closes; -1 when the resolver answers null. Throws AndroidError.
    // Modes used: "r", "rwt" (cut to zero length first) and "w" (not cut on every provider).
    virtual int openFileDescriptor(const QString &uri, const QString &mode) = 0;

    // ---- Activity results. The host activity keeps a list of listeners and hands each result
    // to every listener on it: a listener registered twice hears each answer twice.
    virtual void registerActivityResultListener(ActivityResultListener *listener) = 0;
    virtual void unregisterActivityResultListener(ActivityResultListener *listener) = 0;
    // new Intent(); setAction(action); activity.startActivityForResult(intent, requestCode).
    virtual void startActivityForResult(const QString &action, int requestCode) = 0;

    // activity.startActivity(intent). Throws AndroidError (no application answers it).
    virtual void startActivity(const AndroidIntent &intent) = 0;

    // ---- Toasts: Toast.makeText(getApplicationContext(), text, LENGTH_LONG or LENGTH_SHORT).show(),
    // posted to the Android UI thread.
    virtual void showToast(const QString &text, bool longDuration) = 0;

    // ---- android.os.Build$VERSION
    [[nodiscard]] virtual int sdkInt() = 0;        // SDK_INT
    [[nodiscard]] virtual QString release() = 0;   // RELEASE

    // ---- The activity's window; every call below on the Android UI thread.
    // activity.runOnUiThread(runnable); returns at once.
    virtual void runOnAndroidUiThread(std::function<void()> work) = 0;
    // WindowCompat.setDecorFitsSystemWindows(getWindow(), fits).
    virtual void setDecorFitsSystemWindows(bool fits) = 0;
    // getWindow().setNavigationBarContrastEnforced(enforced).
    virtual void setNavigationBarContrastEnforced(bool enforced) = 0;
    // getWindow().setStatusBarColor(argb), setNavigationBarColor(argb). Throw AndroidError.
    virtual void setStatusBarColor(unsigned argb) = 0;
    virtual void setNavigationBarColor(unsigned argb) = 0;
    // WindowCompat.getInsetsController(getWindow(), content view), then its
    // setAppearanceLightNavigationBars(light) and setAppearanceLightStatusBars(light); false
    // when there is no controller.
    virtual bool setAppearanceLightSystemBars(bool light) = 0;
    // setOnApplyWindowInsetsListener of the content view (findViewById(android.R.id.content) of
    // getDecorView()): the listener gets getInsets(systemBars() | displayCutout()) of
    // WindowInsetsCompat.Type whenever they change, and the insets are returned unconsumed.
    virtual void setOnApplyWindowInsetsListener(std::function<void(AndroidInsets)> listener) = 0;
    // requestApplyInsets() of the content view.
    virtual void requestApplyInsets() = 0;
};

// The running host's services: the JNI binding on Android, null elsewhere.
[[nodiscard]] AndroidApi *hostAndroidApi();

} // namespace velmora
