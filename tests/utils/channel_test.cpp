/*
 * Tests a channel whose copyable senders feed one receiver. A receive hands over a queued item
 * first, and only with an empty queue does its status say why there is none: Timeout, Stopped or
 * Disconnected. Where a receive must already be blocked, another thread waits until the receiving
 * thread sleeps before it sends, stops or interrupts, so the wake-up itself is exercised.
 */
#include "utils/channel.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/threads.h"

namespace vemra {
namespace {

using namespace std::chrono_literals;

TEST(Channel, ReceiverDrainsQueuedItemsBeforeReportingDisconnected) {
  auto [tx, rx] = make_channel<int>();
  // The copy keeps the channel connected after tx is reset; Disconnected may come only when both
  // are gone and the queue is empty.
  Sender<int> second = tx;
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(second.send(2));
  tx.reset();
  EXPECT_EQ(rx.try_recv().item, 1);
  second.reset();
  EXPECT_EQ(rx.recv().item, 2);  // queued before the last sender went
  EXPECT_EQ(rx.recv().status, RecvStatus::Disconnected);
}

TEST(Channel, SendFailsOnceTheReceiverIsGoneAndReleasesQueuedItems) {
  auto [tx, rx] = make_channel<std::shared_ptr<int>>();
  auto item = std::make_shared<int>(7);
  tx.send(item);
  EXPECT_EQ(item.use_count(), 2);
  rx.close();
  EXPECT_EQ(item.use_count(), 1);
  EXPECT_FALSE(tx.send(item));
  // The refused send must not keep its copy of the pointer, or the count would stay at 2.
  EXPECT_EQ(item.use_count(), 1);
}

TEST(Channel, TimeoutAndStopEndABlockingReceive) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_EQ(rx.recv_timeout(10ms).status, RecvStatus::Timeout);
  // An empty queue with a live sender reports Timeout here too, although try_recv does not wait.
  EXPECT_EQ(rx.try_recv().status, RecvStatus::Timeout);

  std::stop_source stop;
  // The init-capture runs on the constructing thread, so the id is that of the receiving thread
  // and not of the stopper.
  std::thread stopper([&stop, receiver = test::kernel_thread_id()] {
    test::wait_until_sleeping(receiver);  // blocked in the receive below
    stop.request_stop();
  });
  EXPECT_EQ(rx.recv(stop.get_token()).status, RecvStatus::Stopped);
  stopper.join();
}

TEST(Channel, InterrupterEndsABlockedReceiveFromAnotherThread) {
  auto [tx, rx] = make_channel<int>();
  // Taken before rx moves into the consumer thread, and still tied to the same channel afterwards.
  const ReceiveInterrupter<int> interrupter = rx.interrupter();
  Received<int> got;
  // Zero means that the consumer has not yet published its id.
  std::atomic<test::KernelThreadId> consumer_id{0};
  std::thread consumer([&, rx = std::move(rx)]() mutable {
    consumer_id = test::kernel_thread_id();
    got = rx.recv();  // the sender stays alive
  });
  EXPECT_TRUE(test::wait_until([&] { return consumer_id.load() != 0; }));
  test::wait_until_sleeping(consumer_id.load());
  interrupter.interrupt();
  consumer.join();
  EXPECT_EQ(got.status, RecvStatus::Stopped);
}

TEST(Channel, InterruptBeforeTheReceiveStopsItOnceQueuedItemsAreTaken) {
  auto [tx, rx] = make_channel<int>();
  tx.send(1);
  rx.interrupter().interrupt();
  EXPECT_EQ(rx.recv().item, 1);
  EXPECT_EQ(rx.recv().status, RecvStatus::Stopped);
  EXPECT_EQ(rx.recv_timeout(1h).status, RecvStatus::Stopped);  // for good, without waiting
  EXPECT_TRUE(tx.send(2));  // senders are unaffected
  EXPECT_EQ(rx.recv_timeout(1h).item, 2);
  ReceiveInterrupter<int>().interrupt();  // an empty interrupter does nothing
}

TEST(Channel, BlockedReceiverWakesForAnItemFromAnotherThread) {
  auto [tx, rx] = make_channel<std::string>();
  std::thread producer([tx = std::move(tx), receiver = test::kernel_thread_id()] {
    test::wait_until_sleeping(receiver);
    tx.send("late");
  });
  auto r = rx.recv();
  producer.join();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r.item, "late");
}

TEST(Channel, EmptyEndsBehaveAsDisconnected) {
  Sender<int> tx;
  Receiver<int> rx;
  EXPECT_FALSE(tx.send(1));
  EXPECT_EQ(rx.recv().status, RecvStatus::Disconnected);
}

}  // namespace
}  // namespace vemra
