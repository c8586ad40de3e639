/*
 * Carries the Android calls of the program over JNI: documents and their permissions, intents,
 * toasts and the look of the system bars. Calls go out through Qt's QJniObject by method name and
 * signature, which must match the Java side exactly. Answers that come later enter through two
 * native functions, which find the API object by a file-wide pointer and hand over to its deliver
 * methods. Those copy the listeners under the mutex and call them after releasing it.
 */
#include "jniandroidapi.h"

#include <QCoreApplication>
#include <QtCore/qcoreapplication_platform.h>
#include <QJniEnvironment>
#include <QJniObject>
#include <QMutexLocker>

namespace velmora {

namespace {

// The host activity, read from Qt's static member each time (never cached).
QJniObject activity()
{
    return QJniObject::callStaticObjectMethod("org/qtproject/qt/android/QtNative", "activity",
                                              "()Landroid/app/Activity;");
}

QJniObject applicationContext()
{
    return activity().callObjectMethod("getApplicationContext", "()Landroid/content/Context;");
}

QJniObject contentResolver()
{
    return applicationContext().callObjectMethod("getContentResolver", "()Landroid/content/ContentResolver;");
}

QJniObject window()
{
    return activity().callObjectMethod("getWindow", "()Landroid/view/Window;");
}

QJniObject contentView()
{
    // The id is read by name at run time; the dollar sign joins the nested class id to R. The view
    // found is the frame that holds the activity's content.
    const jint contentId = QJniObject::getStaticField<jint>("android/R$id", "content");
    return window()
        .callObjectMethod("getDecorView", "()Landroid/view/View;")
        .callObjectMethod("findViewById", "(I)Landroid/view/View;", contentId);
}

QJniObject parseUri(const QString &text)
{
    // The temporary Java string lives until the end of the full expression, so the raw reference
    // from object() stays valid during the call. The other calls here that pass temporaries rely
    // on the same.
    return QJniObject::callStaticObjectMethod("android/net/Uri", "parse", "(Ljava/lang/String;)Landroid/net/Uri;",
                                              QJniObject::fromString(text).object<jstring>());
}

// A pending Java exception becomes an AndroidError.
void throwIfException(const char *call)
{
    QJniEnvironment env;
    if (env->ExceptionCheck()) {
        // Cleared before the throw, because JNI permits only a few functions while an exception is
        // pending. The pending state belongs to the current thread, so this must run on the thread
        // that made the call.
        env->ExceptionClear();
        throw AndroidError(std::string(call) + " raised a Java exception");
    }
}

// One androidx DocumentFile behind the AndroidDocument interface. The QJniObject member holds a
// global reference, so the Java object stays alive as long as this wrapper. Documents are made
// through wrap, which turns a Java null into a null pointer; callers test the pointer before use.
class JniDocument : public AndroidDocument
{
public:
    explicit JniDocument(QJniObject doc) : m_doc(std::move(doc)) {}

    static AndroidDocumentPtr wrap(const QJniObject &doc)
    {
        return doc.isValid() ? std::make_shared<JniDocument>(doc) : nullptr;
    }

    QList<AndroidDocumentPtr> listFiles() override
    {
        const QJniObject array =
            m_doc.callObjectMethod("listFiles", "()[Landroidx/documentfile/provider/DocumentFile;");
        throwIfException("listFiles");
        QList<AndroidDocumentPtr> children;
        // A null array gives the same empty list as a directory without children.
        if (!array.isValid())
            return children;
        QJniEnvironment env;
        const auto jarray = array.object<jobjectArray>();
        const jsize count = env->GetArrayLength(jarray);
        for (jsize i = 0; i < count; ++i)
            children << wrap(QJniObject::fromLocalRef(env->GetObjectArrayElement(jarray, i)));
        return children;
    }
    bool isFile() override { return call<jboolean>("isFile"); }
    bool isDirectory() override { return call<jboolean>("isDirectory"); }
    bool exists() override { return call<jboolean>("exists"); }
    QString getName() override
    {
        const QJniObject name = m_doc.callObjectMethod("getName", "()Ljava/lang/String;");
        throwIfException("getName");
        // A document may have no name in Java; the caller then gets a null QString, for which
        // isEmpty is also true.
        return name.isValid() ? name.toString() : QString();
    }
    QString getUri() override
    {
        const QJniObject uri = m_doc.callObjectMethod("getUri", "()Landroid/net/Uri;");
        throwIfException("getUri");
        // toString on a QJniObject that is not a Java string calls the object's own toString,
        // which for a Uri is its full text.
        return uri.toString();
    }
    AndroidDocumentPtr findFile(const QString &displayName) override
    {
        const QJniObject found =
            m_doc.callObjectMethod("findFile", "(Ljava/lang/String;)Landroidx/documentfile/provider/DocumentFile;",
                                   QJniObject::fromString(displayName).object<jstring>());
        throwIfException("findFile");
        // No child of that name comes back as a null pointer, not as an exception.
        return wrap(found);
    }
    AndroidDocumentPtr createFile(const QString &mimeType, const QString &displayName) override
    {
        // The provider that stores the document may settle on another name than the one asked for,
        // so getName of the result tells the real one.
        const QJniObject made = m_doc.callObjectMethod(
            "createFile", "(Ljava/lang/String;Ljava/lang/String;)Landroidx/documentfile/provider/DocumentFile;",
            QJniObject::fromString(mimeType).object<jstring>(), QJniObject::fromString(displayName).object<jstring>());
        throwIfException("createFile");
        return wrap(made);
    }
    AndroidDocumentPtr createDirectory(const QString &displayName) override
    {
        const QJniObject made = m_doc.callObjectMethod(
            "createDirectory", "(Ljava/lang/String;)Landroidx/documentfile/provider/DocumentFile;",
            QJniObject::fromString(displayName).object<jstring>());
        throwIfException("createDirectory");
        return wrap(made);
    }
    bool deleteDocument() override { return call<jboolean>("delete"); }

private:
    template <typename T>
    T call(const char *method)
    {
        // The fixed signature means no arguments and a boolean result, so T has to be jboolean and
        // only such methods can go through here. The method name doubles as the text of the error.
        const T result = m_doc.callMethod<T>(method, "()Z");
        throwIfException(method);
        return result;
    }

    QJniObject m_doc;
};

// The native functions below are called by Java without any C++ object, so they reach the instance
// through this pointer. The constructor sets it; until then both functions do nothing.
JniAndroidApi *theApi = nullptr;

void JNICALL nativeActivityResult(JNIEnv *, jclass, jint requestCode, jint resultCode, jstring dataUri)
{
    // A result without data arrives as a null string and is passed on as an empty QString.
    if (theApi)
        theApi->deliverActivityResult(requestCode, resultCode, dataUri ? QJniObject(dataUri).toString() : QString());
}

void JNICALL nativeWindowInsets(JNIEnv *, jclass, jint left, jint top, jint right, jint bottom)
{
    if (theApi)
        theApi->deliverInsets(AndroidInsets{left, top, right, bottom});
}

} // namespace

JniAndroidApi::JniAndroidApi()
{
    // Set before the functions are registered, so that the first call from Java already finds it.
    theApi = this;
    // Names and signatures must agree with the native methods declared in VelmoraActivity: two
    // ints and a string, and four ints, both returning nothing. The count given to
    // registerNativeMethods has to grow with this table.
    const JNINativeMethod methods[] = {
        {"nativeActivityResult", "(IILjava/lang/String;)V", reinterpret_cast<void *>(nativeActivityResult)},
        {"nativeWindowInsets", "(IIII)V", reinterpret_cast<void *>(nativeWindowInsets)},
    };
    QJniEnvironment env;
    env.registerNativeMethods("org/velmora/VelmoraActivity", methods, 2);
}

AndroidDocumentPtr JniAndroidApi::documentFromTreeUri(const QString &treeUri)
{
    const QJniObject doc = QJniObject::callStaticObjectMethod(
        "androidx/documentfile/provider/DocumentFile", "fromTreeUri",
        "(Landroid/content/Context;Landroid/net/Uri;)Landroidx/documentfile/provider/DocumentFile;",
        applicationContext().object(), parseUri(treeUri).object());
    throwIfException("fromTreeUri");
    return JniDocument::wrap(doc);
}

QStringList JniAndroidApi::persistedUriPermissions()
{
    const QJniObject list = activity()
                                .callObjectMethod("getContentResolver", "()Landroid/content/ContentResolver;")
                                .callObjectMethod("getPersistedUriPermissions", "()Ljava/util/List;");
    throwIfException("getPersistedUriPermissions");
    QStringList uris;
    // The size is read once and the entries are fetched by index. Each entry is a permission
    // object, of which only the Uri's text is kept, not whether it allows reading or writing.
    const jint count = list.callMethod<jint>("size");
    for (jint i = 0; i < count; ++i) {
        const QJniObject permission = list.callObjectMethod("get", "(I)Ljava/lang/Object;", i);
        uris << permission.callObjectMethod("getUri", "()Landroid/net/Uri;").toString();
    }
    return uris;
}

void JniAndroidApi::takePersistableUriPermission(const QString &uri, int flags)
{
    // The flags are Android's read and write grant bits. Android accepts only a grant that was
    // offered to the program as persistable for this Uri.
    activity()
        .callObjectMethod("getContentResolver", "()Landroid/content/ContentResolver;")
        .callMethod<void>("takePersistableUriPermission", "(Landroid/net/Uri;I)V", parseUri(uri).object(), jint(flags));
    throwIfException("takePersistableUriPermission");
}

int JniAndroidApi::openFileDescriptor(const QString &uri, const QString &mode)
{
    const QJniObject pfd = contentResolver().callObjectMethod(
        "openFileDescriptor", "(Landroid/net/Uri;Ljava/lang/String;)Landroid/os/ParcelFileDescriptor;",
        parseUri(uri).object(), QJniObject::fromString(mode).object<jstring>());
    throwIfException("openFileDescriptor");
    if (!pfd.isValid())
        return -1;
    // detachFd gives up the Java object's hold on the descriptor, so it stays open after pfd is
    // gone. From here the caller owns it and has to close it. A null pfd was already answered with
    // -1.
    const jint fd = pfd.callMethod<jint>("detachFd");
    throwIfException("detachFd");
    return fd;
}

void JniAndroidApi::registerActivityResultListener(ActivityResultListener *listener)
{
    const QMutexLocker lock(&m_mutex);
    // Pointers are stored without ownership and without a check for duplicates: a listener
    // registered twice is called twice per result, and one unregister removes both entries.
    m_listeners << listener;
}

void JniAndroidApi::unregisterActivityResultListener(ActivityResultListener *listener)
{
    const QMutexLocker lock(&m_mutex);
    m_listeners.removeAll(listener);
}

void JniAndroidApi::deliverActivityResult(int requestCode, int resultCode, const QString &dataUri)
{
    QList<ActivityResultListener *> listeners;
    {
        const QMutexLocker lock(&m_mutex);
        // The copy lets a listener register or unregister from inside its callback; with the lock
        // still held, that would deadlock on the mutex. A listener removed during the round is
        // still called in it, so it must stay alive until the round ends.
        listeners = m_listeners;
    }
    for (ActivityResultListener *listener : listeners)
        listener->onActivityResult(requestCode, resultCode, dataUri);
}

void JniAndroidApi::startActivityForResult(const QString &action, int requestCode)
{
    QJniObject intent("android/content/Intent");
    intent.callObjectMethod("setAction", "(Ljava/lang/String;)Landroid/content/Intent;",
                            QJniObject::fromString(action).object<jstring>());
    // Returns once the request is handed over. The outcome comes later through onActivityResult,
    // where listeners tell requests apart by requestCode.
    activity().callMethod<void>("startActivityForResult", "(Landroid/content/Intent;I)V", intent.object(),
                                jint(requestCode));
    throwIfException("startActivityForResult");
}

void JniAndroidApi::startActivity(const AndroidIntent &wanted)
{
    QJniObject intent("android/content/Intent", "(Ljava/lang/String;)V", QJniObject::fromString(wanted.action).object<jstring>());
    // Empty fields are left out, so the intent carries just what was asked for and Android does
    // not match against empty text.
    if (!wanted.data.isEmpty())
        intent.callObjectMethod("setData", "(Landroid/net/Uri;)Landroid/content/Intent;", parseUri(wanted.data).object());
    if (!wanted.category.isEmpty())
        intent.callObjectMethod("addCategory", "(Ljava/lang/String;)Landroid/content/Intent;",
                                QJniObject::fromString(wanted.category).object<jstring>());
    if (!wanted.type.isEmpty())
        intent.callObjectMethod("setType", "(Ljava/lang/String;)Landroid/content/Intent;",
                                QJniObject::fromString(wanted.type).object<jstring>());
    if (!wanted.initialUri.isEmpty()) {
        // The key is read from Android's own constant. putExtra has many overloads; the signature
        // names Parcelable, since that is the declared parameter type a Uri goes in as.
        const QJniObject extra = QJniObject::getStaticObjectField<jstring>("android/provider/DocumentsContract",
                                                                          "EXTRA_INITIAL_URI");
        intent.callObjectMethod("putExtra", "(Ljava/lang/String;Landroid/os/Parcelable;)Landroid/content/Intent;",
                                extra.object<jstring>(), parseUri(wanted.initialUri).object());
    }
    activity().callMethod<void>("startActivity", "(Landroid/content/Intent;)V", intent.object());
    throwIfException("startActivity");
}

void JniAndroidApi::showToast(const QString &text, bool longDuration)
{
    // Text and duration are captured by value, because the caller has usually returned before the
    // toast is made. An AndroidError thrown in here is logged by runOnAndroidUiThread and does not
    // reach the caller.
    runOnAndroidUiThread([text, longDuration] {
        const jint duration = QJniObject::getStaticField<jint>("android/widget/Toast",
                                                               longDuration ? "LENGTH_LONG" : "LENGTH_SHORT");
        QJniObject::callStaticObjectMethod("android/widget/Toast", "makeText",
                                           "(Landroid/content/Context;Ljava/lang/CharSequence;I)Landroid/widget/Toast;",
                                           applicationContext().object(),
                                           QJniObject::fromString(text).object<jstring>(), duration)
            .callMethod<void>("show");
        throwIfException("Toast.show");
    });
}

int JniAndroidApi::sdkInt()
{
    // SDK_INT sits in the nested class VERSION, which JNI names with a dollar sign.
    return QJniObject::getStaticField<jint>("android/os/Build$VERSION", "SDK_INT");
}

QString JniAndroidApi::release()
{
    return QJniObject::getStaticObjectField<jstring>("android/os/Build$VERSION", "RELEASE").toString();
}

void JniAndroidApi::runOnAndroidUiThread(std::function<void()> work)
{
    // Returns at once, without waiting for the UI thread.
    QNativeInterface::QAndroidApplication::runOnAndroidMainThread(std::function<void()>([work = std::move(work)] {
        // No caller is left to receive an exception on that thread, so an AndroidError ends here
        // as a warning. Other exception types are not caught.
        try {
            work();
        } catch (const AndroidError &e) {
            qWarning("Android UI thread: %s", e.what());
        }
    }));
}

void JniAndroidApi::setDecorFitsSystemWindows(bool fits)
{
    // With false, the content is laid out behind the system bars and has to keep clear of them by
    // the insets. Like the bar methods below, this runs on the calling thread; code on another
    // thread than Android's UI thread has to go through runOnAndroidUiThread.
    QJniObject::callStaticMethod<void>("androidx/core/view/WindowCompat", "setDecorFitsSystemWindows",
                                       "(Landroid/view/Window;Z)V", window().object(), jboolean(fits));
    throwIfException("setDecorFitsSystemWindows");
}

void JniAndroidApi::setNavigationBarContrastEnforced(bool enforced)
{
    // Older Android releases lack this method of Window; sdkInt lets a caller find out beforehand.
    window().callMethod<void>("setNavigationBarContrastEnforced", "(Z)V", jboolean(enforced));
    throwIfException("setNavigationBarContrastEnforced");
}

void JniAndroidApi::setStatusBarColor(unsigned argb)
{
    // The cast keeps the bits, as Java holds colours in a signed int: opaque white, 0xFFFFFFFF,
    // goes over as -1.
    window().callMethod<void>("setStatusBarColor", "(I)V", jint(argb));
    throwIfException("setStatusBarColor");
}

void JniAndroidApi::setNavigationBarColor(unsigned argb)
{
    window().callMethod<void>("setNavigationBarColor", "(I)V", jint(argb));
    throwIfException("setNavigationBarColor");
}

bool JniAndroidApi::setAppearanceLightSystemBars(bool light)
{
    const QJniObject controller = QJniObject::callStaticObjectMethod(
        "androidx/core/view/WindowCompat", "getInsetsController",
        "(Landroid/view/Window;Landroid/view/View;)Landroidx/core/view/WindowInsetsControllerCompat;",
        window().object(), contentView().object());
    throwIfException("getInsetsController");
    // Without a controller nothing is changed, and false tells the caller so.
    if (!controller.isValid())
        return false;
    // Light means that the bars are light, so Android draws their icons dark. Both bars get the
    // same value.
    controller.callMethod<void>("setAppearanceLightNavigationBars", "(Z)V", jboolean(light));
    controller.callMethod<void>("setAppearanceLightStatusBars", "(Z)V", jboolean(light));
    throwIfException("setAppearanceLightStatusBars");
    return true;
}

void JniAndroidApi::setOnApplyWindowInsetsListener(std::function<void(AndroidInsets)> listener)
{
    {
        const QMutexLocker lock(&m_mutex);
        // Stored before Java starts to listen, so the first insets already find it. There is one
        // place for it: a new listener replaces the former, and an empty one makes deliverInsets
        // do nothing. The inner block frees the mutex before the Java call, during which insets
        // could arrive and need it.
        m_insetsListener = std::move(listener);
    }
    QJniObject::callStaticMethod<void>("org/velmora/VelmoraActivity", "listenForInsets", "(Landroid/view/View;)V",
                                       contentView().object());
    throwIfException("setOnApplyWindowInsetsListener");
}

void JniAndroidApi::deliverInsets(const AndroidInsets &insets)
{
    std::function<void(AndroidInsets)> listener;
    {
        const QMutexLocker lock(&m_mutex);
        // Copied so that it runs without the lock: it may then set another listener, and a
        // replacement made meanwhile does not destroy the function being run.
        listener = m_insetsListener;
    }
    if (listener)
        listener(insets);
}

void JniAndroidApi::requestApplyInsets()
{
    // Only asks for a new pass; no insets are returned here, they come to the listener through
    // deliverInsets.
    contentView().callMethod<void>("requestApplyInsets");
    throwIfException("requestApplyInsets");
}

AndroidApi *hostAndroidApi()
{
    // Built at the first call, which also registers the native functions, so that call has to come
    // before Java uses them. The object lasts until the program ends; callers share the pointer
    // and must not delete it.
    static JniAndroidApi api;
    return &api;
}

} // namespace velmora
