// A master of type M on an open port to the scripted device, with short timeouts.
#pragma once

#include <gtest/gtest.h>

#include "ScriptedLink.h"
#include "ZmKComPort.h"

namespace zmk::test {

template <class M>
class LinkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    port.SetPortName("sim:scripted");
    ASSERT_TRUE(port.Open());
    master.SetComPort(&port);
    master.SetNetAddr(1);
    master.SetPacketTimeout(100);
    master.SetByteTimeout(30);
    master.SetRepeatCount(3);
    master.SetEWrite(true);
  }

  std::size_t Sent() const { return link.Requests().size(); }

  ScriptedLink link;  // before the port: the port's device belongs to it
  TzmkComPort port;
  M master;
};

}  // namespace zmk::test
