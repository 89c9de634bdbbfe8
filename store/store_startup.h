#pragma once
// Start-up of the store: open the database file, or rebuild it from the template and keep the
// broken file once as "<file>.bak". Engine code shows no dialogs: the message for the user goes
// through the sink the caller supplies.
#include <functional>
#include <string>

class CppSQLite3DB;

namespace store {

// Shown when the database can be neither opened nor rebuilt; the player then does not start.
inline constexpr const char* kDataModuleBrokenMessage =
    "데이터 관련 모듈이 정상적으로 설치되지 않아 실행할 수 없습니다.\n재설치가 필요합니다.";

using MessageSink = std::function<void(const std::string& message)>;

// Opens `path` into `db`, recovering from the template when needed. True when the store is open
// and loaded; false after `showMessage` was given kDataModuleBrokenMessage.
bool openOrRecover(CppSQLite3DB& db, const std::string& path, const MessageSink& showMessage);

}  // namespace store
