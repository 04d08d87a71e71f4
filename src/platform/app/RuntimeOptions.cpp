/*
 * One shared options object, made on first use.
 */
#include "platform/app/RuntimeOptions.h"

namespace platform {

RuntimeOptions& RuntimeOptions::get() {
    static RuntimeOptions options;
    return options;
}

}  // namespace platform
