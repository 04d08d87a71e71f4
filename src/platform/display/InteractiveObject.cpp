/*
 * Passes the request for an on-screen keyboard to the object's stage; an object on no stage gets
 * false.
 */
#include "platform/display/InteractiveObject.h"

#include "platform/display/Stage.h"

namespace platform {

bool InteractiveObject::requestSoftKeyboard() {
    Stage* s = stage();
    return s && s->requestSoftKeyboard(this);
}

}  // namespace platform
