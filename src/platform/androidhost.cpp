#include "platform/androidapi.h"

namespace velmora {

// Off Android there is no host activity; the JNI binding in android/ replaces this file there.
AndroidApi *hostAndroidApi()
{
    return nullptr;
}

} // namespace velmora
