#pragma once

#include <functional>

// The waits of the device link. Production uses the defaults; tests shorten the read
// timeouts and replace the pause so that a failing device costs them no real time.
namespace whisker::link {

struct LinkTiming {
    int ack_reads = 50;                 // reads per transaction before giving up
    int ack_read_timeout_ms = 30;       // each read inside a transaction
    int notify_read_timeout_ms = 100;   // idle read on the current device
    int receiver_poll_timeout_ms = 10;  // idle read on each receiver
    int info_retry_pause_ms = 500;      // before the single retry of a device-information request
    // Blocks the calling thread; empty means a real sleep.
    std::function<void(int ms)> pause;

    void Pause(int ms) const;
};

}  // namespace whisker::link
