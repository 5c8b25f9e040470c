#pragma once
// The objects one request uses to reach a token key: device, application, container and the key
// bound to the container, all created not open and closed together in the one safe order.
#include "core/skf/SKFPriKey.h"
#include "core/skf/SkfApp.h"
#include "core/skf/SkfContainer.h"
#include "core/skf/SkfDev.h"

namespace sigvale {

struct SkfKeyHandles {
  SkfDev dev;
  SkfApp app;
  SkfContainer container;
  SKFPriKey key;

  bool anyOpen() const { return dev.isOpen() || app.isOpen() || container.isOpen(); }
  // Detaches the container and the application, then disconnects the device.
  void close() {
    if (container.isOpen()) container.detach();
    if (app.isOpen()) app.detach();
    if (dev.isOpen()) dev.disconnect();
  }
  ~SkfKeyHandles() { close(); }
};

}  // namespace sigvale
