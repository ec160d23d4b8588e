// What the flash.net loaders share with the other loading classes (Loader,
// Sound, NetStream): a URLRequest read into a load request, and a load whose
// events an owner object dispatches.
#pragma once
#include <functional>

#include "avm2/machine.h"
#include "display/loading.h"

namespace brelvin::avm2 {

struct EventObj;

// url, method, data (URLVariables, ByteArray or text; a GET appends it as the
// query), contentType and requestHeaders. False with an error thrown.
bool request_from(Machine& m, Value request, display::LoadRequest& out);

// What a load's owner does beyond the events every load dispatches (open,
// progress, httpStatus, ioError/securityError): on_complete replaces the
// plain complete event.
struct LoadEvents {
  bool keep_body = true;
  std::function<void()> on_open;
  std::function<void(ByteSpan)> on_data;
  // Where the byte counts go; unset: the owner's bytesLoaded and bytesTotal.
  std::function<void(uint64_t loaded, int64_t total)> on_progress;
  std::function<void(const display::LoadResult&)> on_complete;
  std::function<void(const display::LoadResult&)> on_failed;  // before the error event
};

// Starts a load whose events `owner` dispatches; the owner stays alive until
// it ends. 0 with an error thrown where loading is refused.
uint32_t start_load(Machine& m, Value owner, display::LoadRequest request, LoadEvents events);
// The owner's load (remembered with remember_load) ends unheard.
void remember_load(Machine& m, Value owner, uint32_t id);
void cancel_load(Machine& m, Value owner);
// Dispatches an event from host code (a load's callback).
void fire(Machine& m, Value target, EventObj* event);

void install_net_loading(Machine& m);

}  // namespace brelvin::avm2
