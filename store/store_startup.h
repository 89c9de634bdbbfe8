#pragma once
// Start-up of the store: open the database file, or rebuild it from the template and keep the
// broken file as "<file>.bak" (older copies move on to "<file>.bak.1" and so on). A damaged file
// has its readable rows carried over into the rebuilt one; a file that is only busy is never
// touched. Engine code shows no dialogs: the message for the user goes
// through the sink the caller supplies.
#include <functional>
#include <string>

class CppSQLite3DB;

namespace store {

// Shown when the database can be neither opened nor rebuilt; the player then does not start.
inline constexpr const char* kDataModuleBrokenMessage =
    "데이터 관련 모듈이 정상적으로 설치되지 않아 실행할 수 없습니다.\n재설치가 필요합니다.";

// Shown when another program holds the database past the busy time-out: the file is fine and
// left as it is; the player does not start.
inline constexpr const char* kDataFileBusyMessage =
    "다른 프로그램이 데이터 파일을 사용하고 있어 실행할 수 없습니다.\n잠시 후 다시 실행해 주시기 바랍니다.";

// Shown when the database was damaged: the damaged file is kept and what could be read from it
// was carried over into a fresh one. The player then starts.
inline constexpr const char* kDataFileSalvagedMessage =
    "데이터 파일이 손상되어 복구하였습니다.\n읽을 수 있는 재생 목록만 되살렸습니다.";

// How many copies of broken files are kept: "<file>.bak" (the newest), then "<file>.bak.1" ...
inline constexpr int kBrokenCopiesKept = 5;

using MessageSink = std::function<void(const std::string& message)>;

// Opens `path` into `db`, recovering from the template when needed. True when the store is open
// and loaded (after kDataFileSalvagedMessage when it was damaged); false after `showMessage` was
// given kDataFileBusyMessage or kDataModuleBrokenMessage.
bool openOrRecover(CppSQLite3DB& db, const std::string& path, const MessageSink& showMessage);

}  // namespace store
