// Turns a hang into a failure that names what hung: the body runs on a thread of its own, and
// when it has not returned after `seconds` the test program ends there, since a stuck thread can
// be neither joined nor left behind. Exceptions of the body are thrown again to the caller.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

template <typename Body>
void WithinSeconds(int seconds, const std::string& what, Body body) {
  std::promise<void> done;
  std::future<void> returned = done.get_future();
  std::thread runner([&] {
    try {
      body();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  if (returned.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    std::fprintf(stderr, "%s: did not return within %d s (a hang)\n", what.c_str(), seconds);
    std::fflush(stderr);
    std::_Exit(1);
  }
  runner.join();
  returned.get();
}
