#pragma once

namespace platform {

// The kinds of node the runtime's XML model knows, with its numeric values.
enum class XMLNodeType { ELEMENT_NODE = 1, TEXT_NODE = 3 };

}  // namespace platform
