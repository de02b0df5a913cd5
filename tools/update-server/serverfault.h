#pragma once

#include <cstdint>
#include <string>

// One misbehaviour of the reference server, for one request. A test queues faults for a path and
// each request for that path takes the next one (UpdateServer::queueFault).
struct ServerFault
{
    enum class Kind
    {
        Delay,         // hold the answer back for `amount` milliseconds, then answer normally
        Status,        // answer with status `amount` and a body that reads as "no update"
        Redirect,      // answer 301 to `location`; "{{self}}" in it is the request's own URL
        Drop,          // close the connection once `amount` bytes of the body are sent
        Stall,         // fall silent once `amount` bytes of the body are sent, until the stalls are
                       // released or the server stops
        Trickle,       // send the body at `amount` bytes a second
        Endless,       // a 200 whose body never ends, at `amount` bytes a second (0: as fast as the
                       // client takes it)
        IgnoreRange,   // a package answered with 200 and the whole file, whatever the Range
        WithoutLength, // the body sent in chunks, its length never told
    };

    Kind kind = Kind::Delay;
    int64_t amount = 0;
    std::string location;
    // Paces the body, whatever the fault (0: no limit).
    int64_t bytesPerSecond = 0;

    static ServerFault delay(int64_t ms) { return {Kind::Delay, ms, {}, 0}; }
    static ServerFault status(int code) { return {Kind::Status, code, {}, 0}; }
    static ServerFault redirect(const std::string& to) { return {Kind::Redirect, 0, to, 0}; }
    static ServerFault dropAfter(int64_t bytes) { return {Kind::Drop, bytes, {}, 0}; }
    static ServerFault stallAfter(int64_t bytes) { return {Kind::Stall, bytes, {}, 0}; }
    static ServerFault trickle(int64_t bytesPerSecond) { return {Kind::Trickle, 0, {}, bytesPerSecond}; }
    static ServerFault endless(int64_t bytesPerSecond = 0) { return {Kind::Endless, 0, {}, bytesPerSecond}; }
    static ServerFault ignoreRange() { return {Kind::IgnoreRange, 0, {}, 0}; }
    static ServerFault withoutLength() { return {Kind::WithoutLength, 0, {}, 0}; }

    // The same fault with its body paced, a drop or a stall reached the way a slow network
    // reaches it.
    ServerFault paced(int64_t rate) const
    {
        ServerFault fault = *this;
        fault.bytesPerSecond = rate;
        return fault;
    }

    // The fault's word in the request log.
    const char* name() const
    {
        switch (kind) {
        case Kind::Delay:
            return "delay";
        case Kind::Status:
            return "status";
        case Kind::Redirect:
            return "redirect";
        case Kind::Drop:
            return "drop";
        case Kind::Stall:
            return "stall";
        case Kind::Trickle:
            return "trickle";
        case Kind::Endless:
            return "endless";
        case Kind::IgnoreRange:
            return "ignore-range";
        case Kind::WithoutLength:
            return "without-length";
        }
        return "";
    }
};
