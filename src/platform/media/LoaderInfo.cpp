/*
 * Forwards content to the owning Loader, so it reflects that loader's current child.
 */
#include "platform/media/LoaderInfo.h"

#include "platform/media/Loader.h"

namespace platform {

const std::shared_ptr<DisplayObject>& LoaderInfo::content() const { return loader_.content(); }

}  // namespace platform
