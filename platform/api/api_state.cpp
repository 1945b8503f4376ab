#include "platform/api/api_state.h"

#include "platform/reply_elements.h"

#include <sqlite3.h>

#include <stdexcept>

namespace vantrel::platform::api {
namespace {

// Bumped when a table changes shape; a file of another version is refused, not guessed at.
// A table added (IF NOT EXISTS) changes no shape: older files gain it when opened.
constexpr int kSchemaVersion = 1;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS followers(
    openid TEXT PRIMARY KEY, nickname TEXT NOT NULL DEFAULT '', avatar TEXT NOT NULL DEFAULT '',
    subscribed INTEGER NOT NULL DEFAULT 1, subscribe_time INTEGER NOT NULL DEFAULT 0,
    last_interaction INTEGER, sent_since_interaction INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS tokens(
    token TEXT PRIMARY KEY, kind TEXT NOT NULL, issued INTEGER NOT NULL,
    expires INTEGER NOT NULL, superseded_at INTEGER);
CREATE INDEX IF NOT EXISTS tokens_by_kind ON tokens(kind, issued);
CREATE TABLE IF NOT EXISTS menu(id INTEGER PRIMARY KEY CHECK(id = 1), json TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS media(
    media_id TEXT PRIMARY KEY, type TEXT NOT NULL, filename TEXT NOT NULL,
    content_type TEXT NOT NULL, bytes BLOB NOT NULL, size INTEGER NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS qrcodes(ticket TEXT PRIMARY KEY, scene TEXT NOT NULL,
    expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS mass_jobs(
    msg_id INTEGER PRIMARY KEY, msg_data_id INTEGER NOT NULL, msgtype TEXT NOT NULL,
    client_msg_id TEXT NOT NULL, status TEXT NOT NULL, total_count INTEGER NOT NULL,
    filter_count INTEGER NOT NULL, created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS mass_jobs_by_client_id ON mass_jobs(client_msg_id, created);
CREATE TABLE IF NOT EXISTS forced_refreshes(at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS calls(
    id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, method TEXT NOT NULL, path TEXT NOT NULL,
    query TEXT NOT NULL, request TEXT NOT NULL, status INTEGER NOT NULL,
    errcode INTEGER NOT NULL, reply TEXT NOT NULL, note TEXT NOT NULL);
)sql";

[[noreturn]] void fail(sqlite3* db, const std::string& step) {
    throw std::runtime_error("state " + step + ": " + sqlite3_errmsg(db));
}

std::string text(sqlite3_stmt* s, int column) {
    const auto* bytes = sqlite3_column_blob(s, column);
    const auto size = sqlite3_column_bytes(s, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size))
                 : std::string();
}

// Bound values outlive the step (run() resets before returning), so SQLite need not copy.
void bind(sqlite3_stmt* s, int index, const std::string& value) {
    sqlite3_bind_text(s, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
}
void bind(sqlite3_stmt* s, int index, std::int64_t value) {
    sqlite3_bind_int64(s, index, value);
}
void bind(sqlite3_stmt* s, int index, const std::optional<std::int64_t>& value) {
    if (value) {
        sqlite3_bind_int64(s, index, *value);
    } else {
        sqlite3_bind_null(s, index);
    }
}

// Runs a statement to its end with the values bound in order; rows go to `row`.
template <class Row, class... Values>
void run(sqlite3* db, sqlite3_stmt* s, Row&& row, const Values&... values) {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    int index = 0;
    (bind(s, ++index, values), ...);
    while (true) {
        const int step = sqlite3_step(s);
        if (step == SQLITE_ROW) {
            row(s);
        } else if (step == SQLITE_DONE) {
            break;
        } else {
            sqlite3_reset(s);
            fail(db, "step");
        }
    }
    sqlite3_reset(s);
}

constexpr auto kNoRows = [](sqlite3_stmt*) {};

// The one row a statement gives, read by `read`; nothing when it gives none.
template <class Read, class... Values>
auto one(sqlite3* db, sqlite3_stmt* s, Read&& read, const Values&... values)
    -> std::optional<decltype(read(s))> {
    std::optional<decltype(read(s))> found;
    run(
        db, s, [&](sqlite3_stmt* row) { found = read(row); }, values...);
    return found;
}

constexpr auto firstInt = [](sqlite3_stmt* s) { return sqlite3_column_int64(s, 0); };

std::optional<std::int64_t> optionalInt(sqlite3_stmt* s, int column) {
    if (sqlite3_column_type(s, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return sqlite3_column_int64(s, column);
}

constexpr auto optionalFirstInt = [](sqlite3_stmt* s) { return optionalInt(s, 0); };

} // namespace

std::unique_ptr<ApiState> ApiState::open(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<ApiState> state(new ApiState(db));
    try {
        sqlite3_busy_timeout(db, 5000);
        state->exec("PRAGMA journal_mode=WAL");
        // A killed process loses nothing committed under NORMAL in WAL mode; only a power
        // cut can take the last commits, which no test of a server needs to survive.
        state->exec("PRAGMA synchronous=NORMAL");
        int version = 0;
        run(db, state->statement("PRAGMA user_version"),
            [&](sqlite3_stmt* s) { version = sqlite3_column_int(s, 0); });
        if (version != 0 && version != kSchemaVersion) {
            error = "made by another version of vantrel (schema " + std::to_string(version) + ")";
            return nullptr;
        }
        state->exec("BEGIN IMMEDIATE");
        state->exec(kSchema);
        state->exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        state->exec("COMMIT");
    } catch (const std::exception& failure) {
        error = failure.what();
        return nullptr;
    }
    return state;
}

ApiState::ApiState(sqlite3* db) : db_(db) {}

ApiState::~ApiState() {
    for (auto& [sql, s] : statements_) {
        sqlite3_finalize(s);
    }
    sqlite3_close(db_);
}

sqlite3_stmt* ApiState::statement(const char* sql) {
    auto& s = statements_[sql];
    if (!s &&
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        statements_.erase(sql);
        fail(db_, "prepare");
    }
    return s;
}

void ApiState::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string what = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw std::runtime_error("state: " + what);
    }
}

// Prepared once like every other statement: each call opens and commits a transaction,
// and parsing these anew every time was a tenth of a call's cost.
void ApiState::begin() {
    run(db_, statement("BEGIN IMMEDIATE"), kNoRows);
}
void ApiState::commit() {
    run(db_, statement("COMMIT"), kNoRows);
}
void ApiState::rollback() {
    if (inTransaction()) {
        run(db_, statement("ROLLBACK"), kNoRows);
    }
}
bool ApiState::inTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}
void ApiState::savepoint() {
    run(db_, statement("SAVEPOINT call"), kNoRows);
}
void ApiState::release() {
    run(db_, statement("RELEASE call"), kNoRows);
}
void ApiState::rollbackCall() {
    if (inTransaction()) {
        run(db_, statement("ROLLBACK TO call"), kNoRows);
        run(db_, statement("RELEASE call"), kNoRows);
    }
}

std::optional<Follower> ApiState::follower(const std::string& openid) {
    return one(
        db_,
        statement("SELECT openid, nickname, avatar, subscribed, subscribe_time, last_interaction, "
                  "sent_since_interaction FROM followers WHERE openid = ?"),
        [](sqlite3_stmt* s) {
            return Follower{text(s, 0),
                            text(s, 1),
                            text(s, 2),
                            sqlite3_column_int(s, 3) != 0,
                            sqlite3_column_int64(s, 4),
                            optionalInt(s, 5),
                            sqlite3_column_int(s, 6)};
        },
        openid);
}

void ApiState::putFollower(const Follower& f) {
    run(db_,
        statement("INSERT OR REPLACE INTO followers(openid, nickname, avatar, subscribed, "
                  "subscribe_time, last_interaction, sent_since_interaction) "
                  "VALUES(?, ?, ?, ?, ?, ?, ?)"),
        kNoRows, f.openid, f.nickname, f.avatar, std::int64_t{f.subscribed ? 1 : 0},
        f.subscribeTime, f.lastInteraction, std::int64_t{f.sentSinceInteraction});
}

std::vector<std::string> ApiState::followerIds(const std::string& after, int limit) {
    std::vector<std::string> ids;
    run(
        db_,
        statement("SELECT openid FROM followers WHERE subscribed = 1 AND openid > ? "
                  "ORDER BY openid LIMIT ?"),
        [&](sqlite3_stmt* s) { ids.push_back(text(s, 0)); }, after, std::int64_t{limit});
    return ids;
}

std::int64_t ApiState::subscribedCount() {
    return one(db_, statement("SELECT count(*) FROM followers WHERE subscribed = 1"), firstInt)
        .value_or(0);
}

void ApiState::recordInteraction(const std::string& openid, std::int64_t when) {
    run(db_,
        statement("INSERT INTO followers(openid, subscribed, subscribe_time, last_interaction) "
                  "VALUES(?1, 1, ?2, ?2) ON CONFLICT(openid) DO UPDATE SET "
                  "subscribed = 1, last_interaction = max(coalesce(last_interaction, 0), ?2), "
                  "sent_since_interaction = 0, subscribe_time = CASE WHEN subscribed = 1 "
                  "THEN subscribe_time ELSE ?2 END"),
        kNoRows, openid, when);
}

void ApiState::recordUnsubscribe(const std::string& openid) {
    run(db_,
        statement("INSERT INTO followers(openid, subscribed) VALUES(?1, 0) "
                  "ON CONFLICT(openid) DO UPDATE SET subscribed = 0"),
        kNoRows, openid);
}

void ApiState::countCustomMessage(const std::string& openid) {
    run(db_,
        statement("UPDATE followers SET sent_since_interaction = sent_since_interaction + 1 "
                  "WHERE openid = ?"),
        kNoRows, openid);
}

void ApiState::addToken(const StoredToken& t) {
    run(db_,
        statement("INSERT INTO tokens(token, kind, issued, expires, superseded_at) "
                  "VALUES(?, ?, ?, ?, ?)"),
        kNoRows, t.token, t.kind, t.issued, t.expires, t.supersededAt);
}

namespace {
constexpr auto readToken = [](sqlite3_stmt* s) {
    return StoredToken{text(s, 0), text(s, 1), sqlite3_column_int64(s, 2),
                       sqlite3_column_int64(s, 3), optionalInt(s, 4)};
};
} // namespace

std::optional<StoredToken> ApiState::token(const std::string& token) {
    return one(db_,
               statement("SELECT token, kind, issued, expires, superseded_at FROM tokens "
                         "WHERE token = ?"),
               readToken, token);
}

std::optional<StoredToken> ApiState::latestToken(const std::string& kind) {
    return one(db_,
               statement("SELECT token, kind, issued, expires, superseded_at FROM tokens "
                         "WHERE kind = ? AND superseded_at IS NULL ORDER BY issued DESC LIMIT 1"),
               readToken, kind);
}

void ApiState::supersedeTokens(const std::string& kind, std::int64_t when) {
    run(db_,
        statement("UPDATE tokens SET superseded_at = ? WHERE kind = ? AND superseded_at IS NULL"),
        kNoRows, when, kind);
    // Tokens long past any use would only grow the file.
    run(db_, statement("DELETE FROM tokens WHERE expires < ? - 86400"), kNoRows, when);
}

void ApiState::setMenu(const std::string& json, std::int64_t when) {
    run(db_, statement("INSERT OR REPLACE INTO menu(id, json, created) VALUES(1, ?, ?)"), kNoRows,
        json, when);
}

std::optional<std::string> ApiState::menu() {
    return one(db_, statement("SELECT json FROM menu WHERE id = 1"),
               [](sqlite3_stmt* s) { return text(s, 0); });
}

void ApiState::deleteMenu() {
    run(db_, statement("DELETE FROM menu"), kNoRows);
}

void ApiState::putMedia(const StoredMedia& m, std::int64_t maxTotalBytes) {
    auto total =
        one(db_, statement("SELECT coalesce(sum(size), 0) FROM media"), firstInt).value_or(0);
    const auto size = static_cast<std::int64_t>(m.bytes.size());
    while (total + size > maxTotalBytes && total > 0) {
        const auto freed = one(db_,
                               statement("DELETE FROM media WHERE media_id = (SELECT media_id "
                                         "FROM media ORDER BY created, rowid LIMIT 1) "
                                         "RETURNING size"),
                               firstInt)
                               .value_or(0);
        if (freed == 0) {
            break;
        }
        total -= freed;
    }
    auto* s = statement("INSERT OR REPLACE INTO media(media_id, type, filename, content_type, "
                        "bytes, size, created) VALUES(?, ?, ?, ?, ?, ?, ?)");
    sqlite3_reset(s);
    bind(s, 1, m.id);
    bind(s, 2, m.type);
    bind(s, 3, m.filename);
    bind(s, 4, m.contentType);
    sqlite3_bind_blob64(s, 5, m.bytes.data(), m.bytes.size(), SQLITE_TRANSIENT);
    bind(s, 6, size);
    bind(s, 7, m.created);
    const int step = sqlite3_step(s);
    sqlite3_reset(s);
    if (step != SQLITE_DONE) {
        fail(db_, "media");
    }
}

std::optional<StoredMedia> ApiState::media(const std::string& id) {
    return one(
        db_,
        statement("SELECT media_id, type, filename, content_type, bytes, created FROM media "
                  "WHERE media_id = ?"),
        [](sqlite3_stmt* s) {
            return StoredMedia{text(s, 0), text(s, 1), text(s, 2),
                               text(s, 3), text(s, 4), sqlite3_column_int64(s, 5)};
        },
        id);
}

void ApiState::putQrCode(const std::string& ticket, const std::string& scene,
                         std::int64_t expires) {
    run(db_, statement("INSERT OR REPLACE INTO qrcodes(ticket, scene, expires) VALUES(?, ?, ?)"),
        kNoRows, ticket, scene, expires);
}

std::optional<std::pair<std::string, std::int64_t>> ApiState::qrCode(const std::string& ticket) {
    return one(
        db_, statement("SELECT scene, expires FROM qrcodes WHERE ticket = ?"),
        [](sqlite3_stmt* s) {
            return std::pair{text(s, 0), sqlite3_column_int64(s, 1)};
        },
        ticket);
}

namespace {
constexpr auto readMassJob = [](sqlite3_stmt* s) {
    return MassJob{sqlite3_column_int64(s, 0),
                   sqlite3_column_int64(s, 1),
                   text(s, 2),
                   text(s, 3),
                   text(s, 4),
                   sqlite3_column_int(s, 5),
                   sqlite3_column_int(s, 6),
                   sqlite3_column_int64(s, 7)};
};
} // namespace

void ApiState::putMassJob(const MassJob& j) {
    run(db_,
        statement("INSERT OR REPLACE INTO mass_jobs(msg_id, msg_data_id, msgtype, client_msg_id, "
                  "status, total_count, filter_count, created) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
        kNoRows, j.msgId, j.msgDataId, j.msgType, j.clientMsgId, j.status,
        std::int64_t{j.totalCount}, std::int64_t{j.filterCount}, j.created);
}

std::optional<MassJob> ApiState::massJob(std::int64_t msgId) {
    return one(db_,
               statement("SELECT msg_id, msg_data_id, msgtype, client_msg_id, status, "
                         "total_count, filter_count, created FROM mass_jobs WHERE msg_id = ?"),
               readMassJob, msgId);
}

std::optional<MassJob> ApiState::massJobByClientId(const std::string& clientMsgId,
                                                   std::int64_t since) {
    return one(db_,
               statement("SELECT msg_id, msg_data_id, msgtype, client_msg_id, status, "
                         "total_count, filter_count, created FROM mass_jobs "
                         "WHERE client_msg_id = ? AND created >= ? LIMIT 1"),
               readMassJob, clientMsgId, since);
}

void ApiState::setMassStatus(std::int64_t msgId, const std::string& status) {
    run(db_, statement("UPDATE mass_jobs SET status = ? WHERE msg_id = ?"), kNoRows, status, msgId);
}

void ApiState::noteForcedRefresh(std::int64_t when) {
    run(db_, statement("INSERT INTO forced_refreshes(at) VALUES(?)"), kNoRows, when);
    // Only the last day's count matters.
    run(db_, statement("DELETE FROM forced_refreshes WHERE at < ? - 2 * 86400"), kNoRows, when);
}

int ApiState::forcedRefreshesSince(std::int64_t since) {
    return static_cast<int>(
        one(db_, statement("SELECT count(*) FROM forced_refreshes WHERE at >= ?"), firstInt, since)
            .value_or(0));
}

std::optional<std::int64_t> ApiState::lastForcedRefresh() {
    return one(db_, statement("SELECT max(at) FROM forced_refreshes"), optionalFirstInt)
        .value_or(std::nullopt);
}

std::int64_t ApiState::logCall(const CallRecord& c) {
    run(db_,
        statement("INSERT INTO calls(at_ms, method, path, query, request, status, errcode, "
                  "reply, note) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        kNoRows, c.atMs, c.method, c.path, c.query, c.request, std::int64_t{c.status},
        std::int64_t{c.errcode}, c.reply, c.note);
    return sqlite3_last_insert_rowid(db_);
}

std::vector<CallRecord> ApiState::calls(std::int64_t afterId, int limit) {
    std::vector<CallRecord> found;
    run(
        db_,
        statement("SELECT id, at_ms, method, path, query, request, status, errcode, reply, note "
                  "FROM calls WHERE id > ? ORDER BY id LIMIT ?"),
        [&](sqlite3_stmt* s) {
            found.push_back(CallRecord{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                                       text(s, 2), text(s, 3), text(s, 4), text(s, 5),
                                       sqlite3_column_int(s, 6), sqlite3_column_int(s, 7),
                                       text(s, 8), text(s, 9)});
        },
        afterId, std::int64_t{limit});
    return found;
}

bool opensCustomerServiceWindow(const std::string& msgType, const std::string& event) {
    if (msgType != "event") {
        return !msgType.empty();
    }
    for (const char* opening :
         {"subscribe", "SCAN", "CLICK", "scancode_push", "scancode_waitmsg"}) {
        if (event == opening) {
            return true;
        }
    }
    return false;
}

std::string notePushInStateFile(const std::string& path, const std::string& openid,
                                const std::string& msgType, const std::string& event,
                                std::int64_t when) {
    std::string error;
    auto state = ApiState::open(path, error);
    if (!state) {
        return error;
    }
    try {
        state->begin();
        if (msgType == "event" && event == "unsubscribe") {
            state->recordUnsubscribe(openid);
        } else if (opensCustomerServiceWindow(msgType, event)) {
            state->recordInteraction(openid, when);
        }
        state->commit();
    } catch (const std::exception& failure) {
        state->rollback();
        return failure.what();
    }
    return {};
}

std::pair<std::string, std::string> pushMsgTypeAndEvent(const ComposedPush& push) {
    const auto elements = readReplyElements(push.xml);
    const auto text = [&](std::string_view name) {
        const auto* element = elements.first(name);
        return element ? element->text : std::string{};
    };
    return {text("MsgType"), text("Event")};
}

std::string notePushInStateFile(const std::string& path, const ComposedPush& push) {
    const auto [msgType, event] = pushMsgTypeAndEvent(push);
    return notePushInStateFile(path, push.fromUserName, msgType, event, push.seconds);
}

} // namespace vantrel::platform::api
