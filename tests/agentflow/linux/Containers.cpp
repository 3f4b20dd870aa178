// Key containers live in the user's database of the platform layer.
#include "platform/core/linux/DataStore.h"
#include "tests/agentflow/AgentFlowSupport.h"

namespace agentflow {

std::size_t CountKeyContainers() {
  using namespace plat::linux_impl;
  Connection db = OpenDatabase(DataScope::User);
  if (!db) return 0;
  Statement st = Prepare(db.get(), "SELECT count(*) FROM crypt_container");
  if (!st || sqlite3_step(st.get()) != SQLITE_ROW) return 0;
  return static_cast<std::size_t>(sqlite3_column_int64(st.get(), 0));
}

}  // namespace agentflow
