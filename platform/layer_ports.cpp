/*
 * Appends the platform's own ports to the caller's report, each marked required and filled or not
 * as its service answers at the moment of the call.
 */
#include "platform/layer_ports.h"

#include "platform/frame_messages.h"
#include "platform/sync.h"
#include "platform/ui_services.h"

namespace platform {

void ReportPlatformPorts(PortReport& report) {
  report.push_back({"platform.uiServices", true, UiServicesInstalled()});
  report.push_back({"platform.stringLoader", true, StringLoaderInstalled()});
  report.push_back({"platform.frameMessageSink", true, FrameMessageSinkInstalled()});
  report.push_back({"platform.messagePump", true, MessagePumpHookInstalled()});
}

}  // namespace platform
