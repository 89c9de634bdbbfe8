#include "net/io_service_pool.h"

#include <openssl/ssl.h>

#include "vexil/thread_name.h"

IoServicePool& IoServicePool::instance() {
  static IoServicePool pool;
  return pool;
}

IoServicePool::IoServicePool() {
  // OpenSSL registers its own clean-up at exit when it is first initialised. Done here, before
  // the pool exists, that clean-up runs after the pool's workers have been joined, so the TLS
  // state those threads hold is released with them.
  OPENSSL_init_ssl(0, nullptr);
}

IoServicePool::~IoServicePool() { stop(); }

void IoServicePool::initialize() {
  std::lock_guard lock(mutex_);
  threadCount_ = 2;
}

int IoServicePool::start() {
  std::lock_guard lock(mutex_);
  if (!stopped_) return 0;
  stopped_ = false;
  ioService_ = std::make_shared<boost::asio::io_context>();
  work_.emplace(boost::asio::make_work_guard(*ioService_));
  for (int i = 0; i < threadCount_; ++i) {
    threads_.emplace_back([io = ioService_] {
      vexil::setThreadName("zm-io");
      io->run();
    });
  }
  return 0;
}

void IoServicePool::stop() {
  std::vector<std::thread> threads;
  std::shared_ptr<boost::asio::io_context> io;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    work_.reset();
    ioService_->stop();
    threads.swap(threads_);
    io = std::move(ioService_);
  }
  // Joined outside the lock: a completion running on a worker may ask for the I/O service.
  for (auto& t : threads) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();  // stop called from an event: the worker ends once the event returns
    } else {
      t.join();
    }
  }
}

bool IoServicePool::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

std::shared_ptr<boost::asio::io_context> IoServicePool::ioService() const {
  std::lock_guard lock(mutex_);
  return ioService_;
}
