// flash.events: EventDispatcher with capture, target and bubble phases
// along the display list, Event and the event classes movies construct.
#include "avm2/flash/class_support.h"

#include "display/movie_clip.h"

namespace brelvin::avm2 {

using display::DisplayObject;

namespace {

// --- EventDispatcher ---

Object* alloc_dispatcher(Machine& m, Class*) {
  Dispatcher* d = m.alloc<Dispatcher>();
  d->otype = OType::Native;
  return d;
}

// Picks out the types for which add_event_listener asks the host to tick the object. The
// comparison is by text, so it also holds for a string that is not interned.
bool is_frame_event(Str* type) {
  return type->text() == u"enterFrame" || type->text() == u"exitFrame" || type->text() == u"frameConstructed";
}

// A listener is identified by its type, its capture flag and its function together; priority is
// not part of that identity. The same function may therefore stand in the list twice, once for
// capture and once for the other phases.
Value add_event_listener(Machine& m, Value self, const Value* a, uint32_t n) {
  Dispatcher* d = dispatcher_of(self);
  Value fn = arg(a, n, 1);
  if (!d || !m.is_callable(fn)) return m.throw_error(ErrorCode::NullParameter, {"listener"});
  // Interning makes equal type names the same Str, so the pointer comparisons here, in
  // remove_event_listener and in dispatch_event find them.
  Str* type = m.intern(m.to_string(arg(a, n, 0))->text());
  bool capture = m.to_boolean(arg(a, n, 2));
  int priority = m.to_int32(arg(a, n, 3));
  // Adding the same listener again changes nothing, not even its priority: added with priority 0
  // and then with 5, it stays at 0 until it is removed and added anew.
  for (auto& l : d->listeners)
    if (l.type == type && l.capture == capture && m.strict_equals(l.fn, fn)) return Value();
  // Higher priority first; equal priorities keep the order they were added in.
  auto at = d->listeners.begin();
  while (at != d->listeners.end() && at->priority >= priority) ++at;
  // With priorities 5, 0, 0 in the list, a new 3 goes in at index 1 and a new 0 at the end.
  // dispatch_event depends on this order, since it runs the list from front to back without
  // sorting.
  d->listeners.insert(at, Listener{type, fn, capture, priority});
  // Frame events need the host to tick the object. The ticking flag is set along with the request,
  // so further frame listeners on the same object do not ask again.
  if (DisplayObj* w = display_object_of(self); w && w->node && !w->ticking && w->host && is_frame_event(type)) {
    w->ticking = true;
    w->host->ticker(w, true);
  }
  return Value();
}

// Type, function and capture flag must all match what was added; with no match the list stays as
// it is and no error is raised.
Value remove_event_listener(Machine& m, Value self, const Value* a, uint32_t n) {
  Dispatcher* d = dispatcher_of(self);
  if (!d) return Value();
  Str* type = m.intern(m.to_string(arg(a, n, 0))->text());
  Value fn = arg(a, n, 1);
  bool capture = m.to_boolean(arg(a, n, 2));
  for (size_t i = 0; i < d->listeners.size(); ++i)
    if (d->listeners[i].type == type && d->listeners[i].capture == capture && m.strict_equals(d->listeners[i].fn, fn)) {
      // add_event_listener refuses duplicates, so at most one entry can match and the search ends
      // here. Going on would also skip the entry that moves into index i after the erase.
      d->listeners.erase(d->listeners.begin() + static_cast<long>(i));
      break;
    }
  return Value();
}

// Looks at this object's own list alone; will_trigger is the one that looks at its display parents
// too.
Value has_event_listener(Machine& m, Value self, const Value* a, uint32_t n) {
  Dispatcher* d = dispatcher_of(self);
  return Value::boolean(d && d->listens(m.intern(m.to_string(arg(a, n, 0))->text())));
}

// Walks from the object itself up through its parents and stops at the first one that listens for
// the type.
Value will_trigger(Machine& m, Value self, const Value* a, uint32_t n) {
  Str* type = m.intern(m.to_string(arg(a, n, 0))->text());
  for (DisplayObject* node = node_of(self); node; node = node->parent()) {
    Dispatcher* d = dispatcher_of(wrapper_of(m, node));
    if (d && d->listens(type)) return Value::boolean(true);
  }
  // An object outside the display list has no node, so the loop above does not run and this check
  // gives the answer.
  Dispatcher* d = dispatcher_of(self);
  return Value::boolean(d && d->listens(type));
}

// The script's entry to dispatch_event. The result is false when a listener prevented the default
// and true otherwise.
Value dispatch_event_method(Machine& m, Value self, const Value* a, uint32_t n) {
  EventObj* ev = event_of(arg(a, n, 0));
  if (!ev) return m.throw_error(ErrorCode::NullParameter, {"event"});
  // dispatch_event sets the target and leaves it set, so an event that has one has been sent
  // before.
  if (!ev->target.is_nullish()) {
    // Redispatching an event sends a clone, as the reference API does.
    Value c = m.call_public(Value::object(ev), "clone", nullptr, 0);
    // clone is called by its public name, so a movie's override runs and may throw; the exception
    // is left for the caller and nothing is dispatched.
    if (m.thrown()) return Value();
    // When an overridden clone returns something that is not an event, the original is sent again.
    if (EventObj* copy = event_of(c)) ev = copy;
  }
  return Value::boolean(dispatch_event(m, self, ev));
}

// --- Event ---

Object* alloc_event(Machine& m, Class*) {
  EventObj* e = m.alloc<EventObj>();
  e->otype = OType::Native;
  return e;
}

Value event_init(Machine& m, Value self, const Value* a, uint32_t n) {
  EventObj* e = event_of(self);
  if (!e) return Value();
  // The type has to be interned here, because dispatch_event compares it with the listeners' types
  // by pointer.
  e->type = m.intern(m.to_string(arg(a, n, 0))->text());
  e->bubbles = m.to_boolean(arg(a, n, 1));
  e->cancelable = m.to_boolean(arg(a, n, 2));
  return Value();
}

// Each value is attached to a getter in install_events and comes back as native_data, so event_get
// can serve all six properties.
enum EventField { kType, kBubbles, kCancelable, kTarget, kCurrentTarget, kEventPhase };

Value event_get(Machine& m, Value self, const Value*, uint32_t) {
  EventObj* e = event_of(self);
  if (!e) return Value();
  switch (static_cast<EventField>(m.current_native()->native_data)) {
    case kType: return e->type ? Value::string(e->type) : Value::null();
    case kBubbles: return Value::boolean(e->bubbles);
    case kCancelable: return Value::boolean(e->cancelable);
    // Before the first dispatch the target is undefined inside the event, but scripts are shown
    // null.
    case kTarget: return e->target.is_undefined() ? Value::null() : e->target;
    case kCurrentTarget: return e->current_target.is_undefined() ? Value::null() : e->current_target;
    case kEventPhase: return Value::integer(e->phase);
  }
  return Value();
}

// stop ends the walk between objects: the remaining listeners of the current object still run, and
// the next object on the path is not visited.
Value stop_propagation(Machine&, Value self, const Value*, uint32_t) {
  if (EventObj* e = event_of(self)) e->stop = true;
  return Value();
}
Value stop_immediate_propagation(Machine&, Value self, const Value*, uint32_t) {
  // Both flags are needed. stop_now ends the listener loop of the current object, while the loops
  // along the path look at stop alone.
  if (EventObj* e = event_of(self)) e->stop = e->stop_now = true;
  return Value();
}
Value prevent_default(Machine&, Value self, const Value*, uint32_t) {
  // On an event that is not cancelable the call has no effect, so dispatch_event still returns
  // true for it.
  if (EventObj* e = event_of(self); e && e->cancelable) e->prevented = true;
  return Value();
}
Value is_default_prevented(Machine&, Value self, const Value*, uint32_t) {
  EventObj* e = event_of(self);
  return e ? Value::boolean(e->prevented) : Value();
}

// Builds the copy through the event's own class, so a MouseEvent clones to a MouseEvent. Target,
// phase and the stop and prevented flags are not copied, which lets the clone start a dispatch of
// its own.
Value event_clone(Machine& m, Value self, const Value*, uint32_t) {
  EventObj* e = event_of(self);
  if (!e) return Value();
  Value args[3] = {Value::string(e->type), Value::boolean(e->bubbles), Value::boolean(e->cancelable)};
  Value c = m.construct(Value::object(e->cls), args, 3);
  if (m.thrown()) return Value();
  // Subclass fields (MouseEvent positions …) are dynamic or slots: copy them.
  if (c.is_object()) {
    // The whole slot array is replaced, overwriting what the constructor put there. This relies on
    // the copy having the same class and so the same slot layout.
    c.o->slots = e->slots;
    // Entries without a key hold no property and are passed over.
    for (auto& d : e->dyn.entries) if (d.key) c.o->dyn.set(d.key, d.value);
  }
  return c;
}

Value event_to_string(Machine& m, Value self, const Value*, uint32_t) {
  EventObj* e = event_of(self);
  if (!e) return Value();
  // A click at its target reads [MouseEvent type="click" bubbles=true cancelable=false
  // eventPhase=2]. An event without a type shows an empty string between the quotes.
  std::u16string s = u"[" + (e->cls && e->cls->name ? e->cls->name->text() : u"Event") + u" type=\"" + (e->type ? e->type->text() : u"") +
                     u"\" bubbles=" + (e->bubbles ? u"true" : u"false") + u" cancelable=" + (e->cancelable ? u"true" : u"false") +
                     u" eventPhase=" + m.to_string(Value::integer(e->phase))->text() + u"]";
  return Value::string(m.str(std::move(s)));
}

void instance_numbers(Machine& m, Class* c, std::initializer_list<const char*> names) {
  for (const char* f : names) m.instance_slot(c, f, Value::number(0), kTypeNumber);
}
void instance_flags(Machine& m, Class* c, std::initializer_list<const char*> names) {
  for (const char* f : names) m.instance_slot(c, f, Value::boolean(false), kTypeBoolean);
}

// The event classes past Event: their fields and type names.
void install_event_classes(Machine& m, Class* event) {
  Class* mouse = m.define_class("flash.events", "MouseEvent", event);
  instance_numbers(m, mouse, {"localX", "localY", "stageX", "stageY", "delta"});
  instance_flags(m, mouse, {"buttonDown", "ctrlKey", "altKey", "shiftKey"});
  m.instance_slot(mouse, "relatedObject", Value::null());
  // Each pair is a constant's name and its string value: CLICK=click defines MouseEvent.CLICK as
  // "click".
  string_constants(m, mouse,
                   "CLICK=click,DOUBLE_CLICK=doubleClick,MOUSE_DOWN=mouseDown,MOUSE_UP=mouseUp,MOUSE_MOVE=mouseMove,"
                   "MOUSE_OVER=mouseOver,MOUSE_OUT=mouseOut,ROLL_OVER=rollOver,ROLL_OUT=rollOut,MOUSE_WHEEL=mouseWheel");
  Class* key = m.define_class("flash.events", "KeyboardEvent", event);
  for (const char* f : {"keyCode", "charCode", "keyLocation"}) m.instance_slot(key, f, Value::integer(0), kTypeUint);
  instance_flags(m, key, {"ctrlKey", "altKey", "shiftKey"});
  string_constants(m, key, "KEY_DOWN=keyDown,KEY_UP=keyUp");
  Class* timer_event = m.define_class("flash.events", "TimerEvent", event);
  string_constants(m, timer_event, "TIMER=timer,TIMER_COMPLETE=timerComplete");
  declare_members(m, timer_event, {});
  Class* text_event = m.define_class("flash.events", "TextEvent", event);
  m.instance_slot(text_event, "text", Value::string(m.n.empty), kTypeString);
  string_constants(m, text_event, "LINK=link,TEXT_INPUT=textInput");
  // Deriving from TextEvent gives ErrorEvent, and the two error classes below it, the text field
  // without declaring it again.
  Class* error_event = m.define_class("flash.events", "ErrorEvent", text_event);
  string_constants(m, error_event, "ERROR=error");
  string_constants(m, m.define_class("flash.events", "IOErrorEvent", error_event), "IO_ERROR=ioError");
  string_constants(m, m.define_class("flash.events", "SecurityErrorEvent", error_event), "SECURITY_ERROR=securityError");
  Class* progress = m.define_class("flash.events", "ProgressEvent", event);
  instance_numbers(m, progress, {"bytesLoaded", "bytesTotal"});
  string_constants(m, progress, "PROGRESS=progress");
  Class* status = m.define_class("flash.events", "NetStatusEvent", event);
  m.instance_slot(status, "info", Value::null());
  string_constants(m, status, "NET_STATUS=netStatus");
  string_constants(m, m.define_class("flash.events", "FocusEvent", event), "FOCUS_IN=focusIn,FOCUS_OUT=focusOut");
}

}  // namespace

// For events the player itself sends. The type must already be interned, as it is stored as given
// and later compared by pointer. An unknown class name falls back to the plain Event class.
EventObj* new_event(Machine& m, const char* cls, Str* type, bool bubbles) {
  Class* c = m.find_class(cls);
  if (!c) c = m.find_class("flash.events.Event");
  EventObj* e = static_cast<EventObj*>(m.instantiate(c));
  e->type = type;
  e->bubbles = bubbles;
  return e;
}

// Runs the capture listeners from the outermost object inwards, then the target's own listeners,
// then, for a bubbling event, the parents' other listeners from the inside out. An event whose
// stop flag is already set on entry reaches no listener.
bool dispatch_event(Machine& m, Value target, EventObj* event) {
  // Listeners may collect: what this walk holds stays rooted until it ends.
  ExtraRoots roots(m);
  roots.add(target);
  roots.add(Value::object(event));
  event->target = target;
  // The propagation path is fixed before any listener runs.
  std::vector<Value> path;
  DisplayObject* target_node = node_of(target);
  // The path starts with the direct parent and ends with the outermost one; the target is not in
  // it. For a target outside the display list it stays empty, and the target phase alone runs.
  for (DisplayObject* n = target_node ? target_node->parent() : nullptr; n; n = n->parent()) path.push_back(wrapper_of(m, n));
  // The stage object goes last, which makes it the first to capture and the last to see a bubbling
  // event.
  if (target_node && on_stage(m, target_node) && display_host(m)) path.push_back(display_host(m)->stage_object());
  for (const Value& v : path) roots.add(v);
  auto run = [&](Value at, bool capture) {
    Dispatcher* d = dispatcher_of(at);
    if (!d) return;
    event->current_target = at;
    // The copy also keeps the loop valid when a listener changes the list. One that is removed
    // during the pass still gets this event.
    std::vector<Listener> list = d->listeners;  // listeners added now wait for the next event
    // A listener removed while the pass runs may be held by this copy alone, so its function is
    // rooted separately.
    for (const Listener& l : list) roots.add(l.fn);
    for (const Listener& l : list) {
      if (l.type != event->type || l.capture != capture) continue;
      Value e = Value::object(event);
      m.allow_collection_in_next_call();
      m.call(l.fn, Value::null(), &e, 1);
      if (m.thrown()) {
        // A throwing listener is reported and the others still run.
        m.report(m.take_exception());
      }
      if (event->stop_now) return;
    }
  };
  event->phase = 1;
  // Counting down with i-- > 0 visits indexes 2, 1, 0 for a path of three, and an empty path ends
  // at once without the unsigned index wrapping.
  for (size_t i = path.size(); i-- > 0 && !event->stop;) run(path[i], true);
  if (!event->stop) {
    event->phase = 2;
    // At the target the listeners added without capture run; a capture listener on the target
    // itself is skipped.
    run(target, false);
  }
  if (event->bubbles) {
    event->phase = 3;
    // stop is tested before the first parent too, so stopping at the target prevents bubbling
    // altogether.
    for (size_t i = 0; i < path.size() && !event->stop; ++i) run(path[i], false);
  }
  // currentTarget has a meaning during the walk alone. The target stays set, which is how
  // dispatch_event_method recognises an event that was sent before.
  event->current_target = Value::null();
  return !event->prevented;
}

void install_events(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* dispatcher = m.define_class("flash.events", "EventDispatcher", object, alloc_dispatcher);
  // The constructor takes no part in setting up the listener list, so it ignores its arguments.
  dispatcher->native_init = [](Machine&, Value, const Value*, uint32_t) { return Value(); };
  declare_members(m, dispatcher, {
      Member::method("addEventListener", add_event_listener),
      Member::method("removeEventListener", remove_event_listener),
      Member::method("hasEventListener", has_event_listener),
      Member::method("willTrigger", will_trigger),
      Member::method("dispatchEvent", dispatch_event_method),
  });

  Class* event = m.define_class("flash.events", "Event", object, alloc_event);
  event->native_init = event_init;
  declare_members(m, event, {
      Member::getter("type", event_get, kType),
      Member::getter("bubbles", event_get, kBubbles),
      Member::getter("cancelable", event_get, kCancelable),
      Member::getter("target", event_get, kTarget),
      Member::getter("currentTarget", event_get, kCurrentTarget),
      Member::getter("eventPhase", event_get, kEventPhase),
      Member::method("stopPropagation", stop_propagation),
      Member::method("stopImmediatePropagation", stop_immediate_propagation),
      Member::method("preventDefault", prevent_default),
      Member::method("isDefaultPrevented", is_default_prevented),
      Member::method("clone", event_clone),
      Member::method("toString", event_to_string),
  });
  string_constants(m, event,
                   "ENTER_FRAME=enterFrame,EXIT_FRAME=exitFrame,FRAME_CONSTRUCTED=frameConstructed,ADDED=added,"
                   "ADDED_TO_STAGE=addedToStage,REMOVED=removed,REMOVED_FROM_STAGE=removedFromStage,COMPLETE=complete,"
                   "CHANGE=change,RESIZE=resize,ACTIVATE=activate,DEACTIVATE=deactivate,INIT=init,OPEN=open,"
                   "RENDER=render,SOUND_COMPLETE=soundComplete,ID3=id3,UNLOAD=unload,SCROLL=scroll,SELECT=select,"
                   "CANCEL=cancel,CLOSE=close");
  Class* phase = m.define_class("flash.events", "EventPhase", object);
  // These numbers must agree with the phases dispatch_event stores in the event.
  m.static_const(phase, "CAPTURING_PHASE", Value::integer(1));
  m.static_const(phase, "AT_TARGET", Value::integer(2));
  m.static_const(phase, "BUBBLING_PHASE", Value::integer(3));
  // Comes after Event is complete, because it is the base class of everything defined there.
  install_event_classes(m, event);
}

}  // namespace brelvin::avm2
