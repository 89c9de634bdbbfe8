#pragma once
// The process-wide I/O service: its worker threads complete every asynchronous socket operation
// and deliver every socket and HTTP-session event.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class IoServicePool {
public:
  // Created stopped on first use.
  static IoServicePool& instance();

  // Sets the number of worker threads `start` creates (2).
  void initialize();
  // Makes a new I/O service and its workers; does nothing while already running. Returns 0.
  int start();
  // Stops the I/O service, joins the workers and releases the service. Pending operations of
  // sockets still open are abandoned.
  void stop();

  bool stopped() const;
  // The running I/O service, or null while stopped. Sockets keep their own reference so the
  // service outlives every socket made on it.
  std::shared_ptr<boost::asio::io_context> ioService() const;

  ~IoServicePool();
  IoServicePool(const IoServicePool&) = delete;
  IoServicePool& operator=(const IoServicePool&) = delete;

private:
  IoServicePool();

  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

  mutable std::mutex mutex_;
  std::shared_ptr<boost::asio::io_context> ioService_;
  std::optional<WorkGuard> work_;
  std::vector<std::thread> threads_;
  bool stopped_ = true;
  int threadCount_ = 0;
};
