// probe: what the container factory and the container read from a media file.
#include <cstdio>

#include "media/containers/tag_reader.h"
#include "tools/command.h"

namespace {

int runProbe(const tool::Args& args) {
  if (args.empty() || args.size() > 2) {
    return tool::usage("probe");
  }
  bool ok = false;
  std::string report = media::describeContainer(args[0], args.size() > 1 ? args[1] : std::string(), ok);
  std::fputs(report.c_str(), stdout);
  return ok ? 0 : 1;
}

tool::Registrar probe{"probe", "probe FILE [MIME]     media information, track and stream records of a media file",
                      &runProbe};

}  // namespace
