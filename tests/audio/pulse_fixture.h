#pragma once
// A test suite with a private sound server, and helpers for tests that
// record from it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "audio/delivery_queue.h"
#include "audio/device_list.h"
#include "support/pulse_server.h"

namespace kaz {

// One server per suite: starting one takes a moment. A server that does
// not start fails every test of the suite with the reason.
class PulseSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    try {
      server_ = std::make_unique<test_support::PulseServer>();
    } catch (const std::exception& e) {
      startError_ = e.what();
    }
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override { ASSERT_NE(server_, nullptr) << "no private sound server: " << startError_; }

  static test_support::PulseServer& Server() { return *server_; }

  // Device number of the source with that server name, -2 when not listed.
  static int DeviceOf(const std::string& sourceName) {
    const DeviceList devices;
    for (std::size_t i = 0; i < devices.Devices().size(); ++i) {
      if (devices.SourceName(i) == sourceName) return devices.Devices()[i].DeviceID;
    }
    return -2;
  }

  // Adds a null sink to the server; returns the module's index (for
  // UnloadModule) or -1.
  static int LoadNullSink(const std::string& name, const std::string& description) {
    std::string output;
    const int status = server_->RunTool({"pactl", "load-module", "module-null-sink", "sink_name=" + name,
                                         "sink_properties=device.description=" + description},
                                        &output);
    if (status != 0) return -1;
    try {
      return std::stoi(output);
    } catch (const std::exception&) {
      return -1;
    }
  }
  static void UnloadModule(int index) {
    if (index >= 0) server_->RunTool({"pactl", "unload-module", std::to_string(index)});
  }

  // Runs the delivered tasks on this thread until done() holds or timeout
  // has passed; returns done(). The timeouts are generous: CI machines are
  // busy.
  static bool Pump(DeliveryQueue& queue, const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      queue.WaitAndRun(std::chrono::milliseconds(20));
    }
    return true;
  }
  // Runs the delivered tasks for a while.
  static void PumpFor(DeliveryQueue& queue, std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) queue.WaitAndRun(std::chrono::milliseconds(20));
  }

 private:
  static inline std::unique_ptr<test_support::PulseServer> server_;
  static inline std::string startError_;
};

}  // namespace kaz
