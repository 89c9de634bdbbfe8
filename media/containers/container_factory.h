#pragma once
// Picks the container class for a file from its MIME type or the end of its name.
#include <memory>
#include <string>
#include <string_view>

#include "media/containers/container.h"

namespace media {

// A new container for `path`, opened for reading, or null for an unknown type, a path of five
// characters or fewer, or a file that does not open. "http://" paths come back unopened, ready for
// push mode. The MIME type, when given, wins over the name.
std::unique_ptr<ICContainer> createContainer(const std::string& path, std::string_view mime = {});

// The container class the rules choose, without creating anything ("MP3Container", ... or empty).
std::string_view containerClassFor(const std::string& path, std::string_view mime = {});

}  // namespace media
