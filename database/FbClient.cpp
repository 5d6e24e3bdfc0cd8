// Protocol "firebird-1.5": sessions over Firebird's client library and its C
// interface, loaded at run time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <type_traits>
#include <vector>

#include "database/ClientLibrary.h"
#include "database/ClientText.h"
#include "database/FbApi.h"
#include "database/ZSession.h"

#if !defined(_WIN32) && __has_include(<ibase.h>)
#include <ibase.h>
// Our declarations must match the real ones wherever both exist.
namespace fbcheck {
// Our function types with the header's XSQLDA in place of ours, so that they
// can be compared with the header's declarations.
template <typename T> struct Real { using type = T; };
template <> struct Real<fbapi::XSQLDA*> { using type = ::XSQLDA*; };
template <> struct Real<const fbapi::XSQLDA*> { using type = const ::XSQLDA*; };
// Maps each parameter of a fixed-arity function type through Real, so a declaration using
// fbapi::XSQLDA* compares equal to the header's one using ::XSQLDA*; the return type is taken over
// as it is.
template <typename F> struct RealFn;
template <typename R, typename... A> struct RealFn<R (*)(A...)> { using type = R (*)(typename Real<A>::type...); };
// Variadic functions need their own specialization. Their named parameters are compared unmapped,
// so an XSQLDA pointer among them would make the check fail.
template <typename R, typename... A> struct RealFn<R (*)(A..., ...)> { using type = R (*)(A..., ...); };
template <typename Ours, typename Theirs> constexpr bool Same = std::is_same_v<typename RealFn<Ours>::type, Theirs>;
}  // namespace fbcheck
// StatusVector and MessageOf size their arrays with our length while the library writes by its
// own, so the two must agree.
static_assert(std::is_same_v<ISC_STATUS, fbapi::Status> && ISC_STATUS_LENGTH == fbapi::StatusLength);
static_assert(std::is_same_v<isc_db_handle, fbapi::Handle> && std::is_same_v<ISC_LONG, fbapi::Long>);
static_assert(fbcheck::Same<fbapi::AttachDatabaseFn, decltype(&::isc_attach_database)>);
static_assert(fbcheck::Same<fbapi::DetachDatabaseFn, decltype(&::isc_detach_database)>);
static_assert(fbcheck::Same<fbapi::StartTransactionFn, decltype(&::isc_start_transaction)>);
static_assert(fbcheck::Same<fbapi::CommitTransactionFn, decltype(&::isc_commit_transaction)>);
static_assert(fbcheck::Same<fbapi::RollbackTransactionFn, decltype(&::isc_rollback_transaction)>);
static_assert(fbcheck::Same<fbapi::DsqlAllocateStatementFn, decltype(&::isc_dsql_allocate_statement)>);
static_assert(fbcheck::Same<fbapi::DsqlPrepareFn, decltype(&::isc_dsql_prepare)>);
static_assert(fbcheck::Same<fbapi::DsqlDescribeFn, decltype(&::isc_dsql_describe)>);
static_assert(fbcheck::Same<fbapi::DsqlExecuteFn, decltype(&::isc_dsql_execute)>);
static_assert(fbcheck::Same<fbapi::DsqlFetchFn, decltype(&::isc_dsql_fetch)>);
static_assert(fbcheck::Same<fbapi::DsqlFreeStatementFn, decltype(&::isc_dsql_free_statement)>);
static_assert(fbcheck::Same<fbapi::InterpretFn, decltype(&::fb_interpret)>);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
static_assert(fbcheck::Same<fbapi::InterpreteFn, decltype(&::isc_interprete)>);
#pragma GCC diagnostic pop
// NewSqlda computes its allocation from our sizes and the library then fills it by its own layout;
// a difference would misplace or overrun the column descriptors.
static_assert(sizeof(::XSQLVAR) == sizeof(fbapi::XSQLVAR) && sizeof(::XSQLDA) == sizeof(fbapi::XSQLDA));
static_assert(offsetof(::XSQLVAR, sqldata) == offsetof(fbapi::XSQLVAR, sqldata) &&
              offsetof(::XSQLVAR, sqlind) == offsetof(fbapi::XSQLVAR, sqlind) &&
              offsetof(::XSQLVAR, aliasname) == offsetof(fbapi::XSQLVAR, aliasname) &&
              offsetof(::XSQLDA, sqld) == offsetof(fbapi::XSQLDA, sqld) &&
              offsetof(::XSQLDA, sqlvar) == offsetof(fbapi::XSQLDA, sqlvar));
static_assert(SQL_TEXT == fbapi::SqlText && SQL_VARYING == fbapi::SqlVarying && SQL_SHORT == fbapi::SqlShort &&
              SQL_LONG == fbapi::SqlLong && SQL_INT64 == fbapi::SqlInt64 && SQL_FLOAT == fbapi::SqlFloat &&
              SQL_DOUBLE == fbapi::SqlDouble && SQLDA_VERSION1 == fbapi::SqldaVersion1 &&
              DSQL_drop == fbapi::DsqlDrop && SQL_DIALECT_V6 == fbapi::Dialect3);
static_assert(isc_dpb_version1 == fbapi::DpbVersion1 && isc_dpb_user_name == fbapi::DpbUserName &&
              isc_dpb_password == fbapi::DpbPassword);
#endif

namespace {

using fbapi::Handle;
using fbapi::Status;

// Once Bound has returned, every slot is set except perhaps the last two, of which at least one is
// set; MessageOf chooses between them.
struct FbFunctions {
  fbapi::AttachDatabaseFn attach;
  fbapi::DetachDatabaseFn detach;
  fbapi::StartTransactionFn startTransaction;
  fbapi::CommitTransactionFn commit;
  fbapi::RollbackTransactionFn rollback;
  fbapi::DsqlAllocateStatementFn allocateStatement;
  fbapi::DsqlPrepareFn prepare;
  fbapi::DsqlDescribeFn describe;
  fbapi::DsqlExecuteFn execute;
  fbapi::DsqlFetchFn fetch;
  fbapi::DsqlFreeStatementFn freeStatement;
  fbapi::InterpretFn interpret;    // may be missing (Firebird 1.5)
  fbapi::InterpreteFn interprete;  // used only without fb_interpret
};

std::vector<std::string> LibraryNames() {
#ifdef _WIN32
  return {"fbclient.dll", "gds32.dll"};
#else
  return {"libfbclient.so.2"};
#endif
}

// Fills a local table and returns it only when complete, so a missing library or symbol throws
// without touching the shared table in Functions.
FbFunctions Bound() {
  std::string error;
  ClientLibrary* library = ClientLibrary::LoadFirst(LibraryNames(), error);
  if (!library) throw EZSQLException("The Firebird client library could not be loaded: " + error);
  FbFunctions found{};
  // The cast takes its type from the slot, so nothing verifies that a name belongs to its slot; a
  // wrong pairing below would compile and call the function with the wrong signature.
  auto bind = [&](auto& slot, const char* name, bool required = true) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library->Symbol(name));
    if (!slot && required) throw EZSQLException("The Firebird client library " + library->Name() + " lacks " + name);
  };
  bind(found.attach, "isc_attach_database");
  bind(found.detach, "isc_detach_database");
  bind(found.startTransaction, "isc_start_transaction");
  bind(found.commit, "isc_commit_transaction");
  bind(found.rollback, "isc_rollback_transaction");
  bind(found.allocateStatement, "isc_dsql_allocate_statement");
  bind(found.prepare, "isc_dsql_prepare");
  bind(found.describe, "isc_dsql_describe");
  bind(found.execute, "isc_dsql_execute");
  bind(found.fetch, "isc_dsql_fetch");
  bind(found.freeStatement, "isc_dsql_free_statement");
  bind(found.interpret, "fb_interpret", false);
  // Must come after the lookup of fb_interpret, whose absence is what makes this older function
  // required.
  bind(found.interprete, "isc_interprete", !found.interpret);
  return found;
}

// Bound on the first connect; a failed load is tried again at the next one.
const FbFunctions& Functions() {
  static FbFunctions functions;
  static std::once_flag once;
  // std::call_once leaves the flag unset when Bound throws, which is what permits the retry.
  // Threads arriving together wait for the one that is binding, so none sees a half-filled table.
  std::call_once(once, [] { functions = Bound(); });
  return functions;
}

struct StatusVector {
  Status v[fbapi::StatusLength] = {};
  // A leading 1 announces an error code in the second element, and a code of 0 there still means
  // success: {1, 0} has not failed.
  bool Failed() const { return v[0] == 1 && v[1] != 0; }
};

// The client's messages for a failed call, one per line.
std::string MessageOf(const FbFunctions& fb, const StatusVector& status) {
  std::string text;
  char buffer[1024];
  auto add = [&] {
    if (!text.empty()) text += '\n';
    text += buffer;
  };
  // Both interpreters write one message per call, move the vector pointer past what they used and
  // return 0 at the end, which is what ends the loops.
  if (fb.interpret) {
    const Status* vector = status.v;
    while (fb.interpret(buffer, sizeof buffer, &vector) > 0) add();
  } else {
    // isc_interprete takes a pointer to a non-const vector, so it walks a copy and the caller's
    // status stays const.
    Status copy[fbapi::StatusLength];
    std::memcpy(copy, status.v, sizeof copy);
    Status* vector = copy;
    while (fb.interprete(buffer, &vector) > 0) add();
  }
  return ClientText(text.c_str());
}

// Belongs directly after the client call that filled the vector, since the next call given the
// same vector overwrites it.
void Check(const FbFunctions& fb, const StatusVector& status) {
  if (status.Failed()) throw EZSQLException(MessageOf(fb, status));
}

// The descriptor comes from calloc, so it has to go back through free; the default deleter would
// use delete.
struct FreeSqlda {
  void operator()(fbapi::XSQLDA* sqlda) const { std::free(sqlda); }
};
using Sqlda = std::unique_ptr<fbapi::XSQLDA, FreeSqlda>;

Sqlda NewSqlda(short columns) {
  // XSQLDA already contains one XSQLVAR, so only the others are added: 1 column needs just
  // sizeof(XSQLDA), 5 columns need four more XSQLVAR. The count must be at least 1.
  const std::size_t size = sizeof(fbapi::XSQLDA) + (columns - 1) * sizeof(fbapi::XSQLVAR);
  Sqlda sqlda(static_cast<fbapi::XSQLDA*>(std::calloc(1, size)));
  if (!sqlda) throw std::bad_alloc();
  sqlda->version = fbapi::SqldaVersion1;
  // sqln tells the client how many descriptors it may fill; the client reports in sqld how many
  // the statement has.
  sqlda->sqln = columns;
  return sqlda;
}

// A number stored with a decimal scale (10^scale) as text.
std::string ScaledText(long long value, short scale) {
  // Negating in unsigned arithmetic also covers the smallest long long, -9223372036854775808,
  // whose magnitude does not fit the signed type.
  const unsigned long long magnitude =
      value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  std::string text;
  if (value < 0) text += '-';
  if (scale < 0) {
    const std::size_t decimals = static_cast<std::size_t>(-scale);
    // Pads with zeros until one digit is left before the point. For 5 with scale -2, 2 - 1 + 1 = 2
    // zeros give "005", which is split into "0.05"; 1234 needs no padding and becomes "12.34".
    if (digits.size() <= decimals) digits = std::string(decimals - digits.size() + 1, '0') + digits;
    text.append(digits, 0, digits.size() - decimals);
    text += '.';
    text.append(digits, digits.size() - decimals, decimals);
  } else {
    text += digits;
    // A positive scale means dropped trailing zeros: 7 with scale 2 gives "700". Scale 0 adds
    // nothing.
    text.append(static_cast<std::size_t>(scale), '0');
  }
  return text;
}

// Copies the bytes instead of casting the pointer, which avoids aliasing and alignment trouble
// when a number is read out of a character buffer.
template <typename T> T Read(const char* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// Declared ahead because result and session refer to each other; the result's methods are defined
// after the session class, whose members they call.
class FbSession;

// The rows of a select: the statement stays open while they are read.
class FbResult : public ZResult {
public:
  FbResult(std::shared_ptr<FbSession> session, Handle statement, Handle transaction, bool ownTransaction,
           Sqlda columns);
  ~FbResult() override;

  bool Next() override;
  int ColumnIndex(const std::string& name) const override;
  std::string Text(int column) const override;

  // Frees the statement and ends the result's own transaction; the session
  // calls it before it detaches, since the server refuses to detach a
  // connection with an open transaction.
  void Release();

private:
  // Shared ownership keeps the session object alive as long as a result exists, even after Close,
  // so Release and Next can always ask it whether it is attached.
  std::shared_ptr<FbSession> session_;
  Handle statement_;
  Handle transaction_;
  // True under AutoCommit, where the result must end the transaction started for it. Otherwise the
  // handle is the session's own transaction, which the result must leave open.
  bool ownTransaction_;
  // The descriptors point into buffers_ and nulls_, so neither vector may be resized after the
  // constructor has set those pointers.
  Sqlda columns_;
  std::vector<std::vector<std::int64_t>> buffers_;  // 8-byte aligned column data
  std::vector<short> nulls_;
  bool onRow_ = false;
  bool atEnd_ = false;
  // Makes Release harmless when repeated: the session's Close may call it first and the destructor
  // calls it again.
  bool released_ = false;
};

// Under AutoCommit each statement runs in a transaction of its own; otherwise all share
// transaction_, which Begin opens and Commit replaces. A zero database_ marks the session as
// closed. It must be owned by a shared_ptr, since Query hands shared_from_this() to the result.
class FbSession : public ZSession, public std::enable_shared_from_this<FbSession> {
public:
  FbSession(const FbFunctions& fb, Handle database, bool autoCommit)
      : fb_(fb), database_(database), autoCommit_(autoCommit) {}
  // Each result holds a share of the session, so none is left when this runs, and Close has only
  // the transaction and the connection to end.
  ~FbSession() override { Close(); }

  const FbFunctions& fb() const { return fb_; }
  bool Attached() const { return database_ != Handle{}; }

  // Kept out of the constructor: if starting the transaction throws, the session object already
  // exists and its destructor detaches the database.
  void Begin() {
    if (!autoCommit_) transaction_ = StartTransaction();
  }

  std::unique_ptr<ZResult> Query(const std::string& sql) override {
    // Stands before the try block because a failed start leaves nothing to abandon.
    Handle transaction = autoCommit_ ? StartTransaction() : transaction_;
    Handle statement{};
    try {
      // One descriptor is enough for a single-column select and for learning the column count.
      // With 3 columns sqld is 3 and sqln 1, so a larger area is allocated and the prepared
      // statement is described again.
      Sqlda columns = NewSqlda(1);
      statement = Prepare(transaction, sql, columns.get());
      // No output columns means the text is not a select. This is tested before execute, so an
      // update passed to Query by mistake is not carried out.
      if (columns->sqld == 0) throw EZSQLException("The statement returned no result set");
      StatusVector status;
      if (columns->sqld > columns->sqln) {
        columns = NewSqlda(columns->sqld);
        fb_.describe(status.v, &statement, fbapi::Dialect3, columns.get());
        Check(fb_, status);
      }
      fb_.execute(status.v, &transaction, &statement, fbapi::Dialect3, nullptr);
      Check(fb_, status);
      // From here on the result frees the statement and its transaction.
      return std::make_unique<FbResult>(shared_from_this(), statement, transaction, autoCommit_, std::move(columns));
    } catch (...) {
      // When Prepare threw, statement is still zero, because Prepare drops its own handle and the
      // assignment never took place; FreeStatement then does nothing.
      Abandon(statement, transaction);
      throw;
    }
  }

  void Execute(const std::string& sql) override {
    Handle transaction = autoCommit_ ? StartTransaction() : transaction_;
    Handle statement{};
    try {
      statement = Prepare(transaction, sql, nullptr);
      StatusVector status;
      fb_.execute(status.v, &transaction, &statement, fbapi::Dialect3, nullptr);
      Check(fb_, status);
      // Freeing sets the handle to zero, so if the commit below throws, Abandon has only the
      // transaction left to roll back.
      FreeStatement(statement);
      if (autoCommit_) CommitTransaction(transaction);
    } catch (...) {
      Abandon(statement, transaction);
      throw;
    }
  }

  void Commit() override {
    if (autoCommit_ || !Attached()) return;
    // A failed commit throws before a new transaction is started, so the old handle stays in
    // transaction_ for another Commit or for the rollback in Close.
    CommitTransaction(transaction_);
    transaction_ = StartTransaction();
  }

  void Close() override {
    if (!Attached()) return;
    // Results still open lose their statement and transaction now.
    const std::set<FbResult*> open = std::move(results_);
    // A moved-from set is valid but its contents are unspecified, so it is emptied explicitly.
    results_.clear();
    // Has to run while database_ is still set: FreeStatement and RollbackTransaction do nothing on
    // a detached session.
    for (FbResult* result : open) result->Release();
    StatusVector status;
    // Without AutoCommit, work since the last Commit is discarded here. Neither status is checked,
    // so closing reports no client failure.
    if (transaction_ != Handle{}) fb_.rollback(status.v, &transaction_);
    fb_.detach(status.v, &database_);
    // Cleared even if the client reported an error, so a second Close returns at once.
    database_ = Handle{};
    transaction_ = Handle{};
  }

  // Takes the handle by reference and zeroes it, which makes a repeated call a no-op. The status
  // is ignored so that it can run in error paths without replacing the original exception.
  void FreeStatement(Handle& statement) {
    if (statement == Handle{} || !Attached()) return;
    StatusVector status;
    // DsqlDrop releases the statement itself as well as its cursor, so the handle cannot be
    // executed again.
    fb_.freeStatement(status.v, &statement, fbapi::DsqlDrop);
    statement = Handle{};
  }

  // The client zeroes the handle on success and keeps it on failure, so after an exception the
  // caller can still roll back with the same variable.
  void CommitTransaction(Handle& transaction) {
    StatusVector status;
    fb_.commit(status.v, &transaction);
    Check(fb_, status);
  }

  // The set holds plain pointers. They stay valid because a result registers at the end of its
  // constructor and unregisters in Release, which its destructor calls.
  void Register(FbResult* result) { results_.insert(result); }
  void Unregister(FbResult* result) { results_.erase(result); }

  void RollbackTransaction(Handle& transaction) {
    if (transaction == Handle{} || !Attached()) return;
    StatusVector status;
    fb_.rollback(status.v, &transaction);
  }

private:
  Handle StartTransaction() {
    // Gives a closed session a clear message here instead of an error from the client about an
    // invalid handle.
    if (!Attached()) throw EZSQLException("Database connection is not open");
    Handle transaction{};
    StatusVector status;
    // One database, the client's default transaction parameters.
    fb_.startTransaction(status.v, &transaction, static_cast<short>(1), &database_, 0, nullptr);
    Check(fb_, status);
    return transaction;
  }

  Handle Prepare(Handle transaction, const std::string& sql, fbapi::XSQLDA* columns) {
    // The length is passed as an unsigned short, so 65535 bytes is the limit; 70000 would wrap to
    // 4464 and cut the statement short.
    if (sql.size() > 0xFFFF) throw EZSQLException("The statement is too long");
    Handle statement{};
    StatusVector status;
    fb_.allocateStatement(status.v, &database_, &statement);
    Check(fb_, status);
    fb_.prepare(status.v, &transaction, &statement, static_cast<unsigned short>(sql.size()), sql.data(),
                fbapi::Dialect3, columns);
    // Check is not used here because the statement allocated above must be dropped before
    // throwing; the caller does not have its handle yet.
    if (status.Failed()) {
      std::string message = MessageOf(fb_, status);
      FreeStatement(statement);
      throw EZSQLException(message);
    }
    return statement;
  }

  // After a failure: drop what the failed statement left open.
  void Abandon(Handle statement, Handle transaction) {
    FreeStatement(statement);
    // Only a transaction started for this one statement is rolled back. The shared one stays open
    // with its earlier work, and the caller decides what becomes of it.
    if (autoCommit_) RollbackTransaction(transaction);
  }

  const FbFunctions& fb_;
  Handle database_;
  Handle transaction_{};  // the open transaction without AutoCommit
  bool autoCommit_;
  std::set<FbResult*> results_;  // results not yet released
};

FbResult::FbResult(std::shared_ptr<FbSession> session, Handle statement, Handle transaction, bool ownTransaction,
                   Sqlda columns)
    : session_(std::move(session)),
      statement_(statement),
      transaction_(transaction),
      ownTransaction_(ownTransaction),
      columns_(std::move(columns)) {
  const int count = columns_->sqld;
  // Both vectors get their final size before the loop stores addresses of their elements in the
  // descriptors.
  buffers_.resize(count);
  nulls_.resize(count);
  for (int i = 0; i < count; ++i) {
    fbapi::XSQLVAR& var = columns_->sqlvar[i];
    // The 2 extra bytes hold the length prefix of a varying column, which sqllen leaves out. The
    // unsigned cast keeps a length above 32767 from turning negative and then into a huge size.
    // For sqllen 10, 12 bytes round up to two 8-byte elements.
    const std::size_t bytes = static_cast<std::size_t>(static_cast<unsigned short>(var.sqllen)) + 2;
    buffers_[i].resize((bytes + 7) / 8);
    var.sqldata = reinterpret_cast<char*>(buffers_[i].data());
    var.sqlind = &nulls_[i];
  }
  // Comes last, so an exception earlier in the constructor leaves no pointer to an unfinished
  // result in the session.
  session_->Register(this);
}

FbResult::~FbResult() { Release(); }

void FbResult::Release() {
  if (released_) return;
  released_ = true;
  onRow_ = false;
  atEnd_ = true;
  session_->Unregister(this);
  session_->FreeStatement(statement_);
  if (ownTransaction_ && session_->Attached()) {
    // A read-only use: its end need not be reported.
    try {
      session_->CommitTransaction(transaction_);
    } catch (const EZSQLException&) {
      // A transaction left open by a failed commit would keep the database from detaching.
      session_->RollbackTransaction(transaction_);
    }
  }
}

bool FbResult::Next() {
  if (released_ || !session_->Attached()) throw EZSQLException("Database connection is not open");
  if (atEnd_) return false;
  StatusVector status;
  // Writes the row into the buffers bound by the constructor, replacing the previous one. The end
  // of the rows arrives as the return code, so it is tested before the status is checked for
  // failures.
  const Status code = session_->fb().fetch(status.v, &statement_, fbapi::Dialect3, columns_.get());
  if (code == fbapi::FetchEnd) {
    atEnd_ = true;
    onRow_ = false;
    return false;
  }
  Check(session_->fb(), status);
  onRow_ = true;
  return true;
}

int FbResult::ColumnIndex(const std::string& name) const {
  for (int i = 0; i < columns_->sqld; ++i) {
    const fbapi::XSQLVAR& var = columns_->sqlvar[i];
    // The name in the descriptor has a length and no guaranteed terminator, so it is copied by
    // length. With duplicate names the first column wins.
    const std::string alias(var.aliasname, static_cast<std::size_t>(var.aliasname_length));
    if (SameName(alias.c_str(), name)) return i;
  }
  return -1;
}

// The column must be an index that ColumnIndex returned, not its -1; the range is not checked
// here.
std::string FbResult::Text(int column) const {
  if (!onRow_) throw EZSQLException("No current row");
  const fbapi::XSQLVAR& var = columns_->sqlvar[column];
  // The lowest bit of sqltype only says whether the column can be null, so it is masked off to get
  // the type: 497 is a nullable 496.
  const short type = static_cast<short>(var.sqltype & ~1);
  // The indicator has a meaning only when the nullable bit is set. A null comes back as an empty
  // string, which callers cannot tell from an empty text.
  if ((var.sqltype & 1) && *var.sqlind < 0) return {};
  const char* data = var.sqldata;
  switch (type) {
    // Fixed-length text is returned at its full declared length, including the blanks that pad it.
    case fbapi::SqlText: return std::string(data, static_cast<std::size_t>(static_cast<unsigned short>(var.sqllen)));
    // A varying value starts with its actual length in 2 bytes, followed by the characters.
    case fbapi::SqlVarying: return std::string(data + 2, Read<unsigned short>(data));
    case fbapi::SqlShort: return ScaledText(Read<std::int16_t>(data), var.sqlscale);
    case fbapi::SqlLong: return ScaledText(Read<std::int32_t>(data), var.sqlscale);
    case fbapi::SqlInt64: return ScaledText(Read<std::int64_t>(data), var.sqlscale);
    case fbapi::SqlFloat:
    case fbapi::SqlDouble: {
      const double value = type == fbapi::SqlFloat ? Read<float>(data) : Read<double>(data);
      char text[40];
      // Fifteen significant digits hide binary rounding noise, so 0.1 reads "0.1"; large values
      // switch to an exponent, as in "1e+20".
      std::snprintf(text, sizeof text, "%.15g", value);
      return text;
    }
    default:
      throw EZSQLException("The column " + std::string(var.aliasname, static_cast<std::size_t>(var.aliasname_length)) +
                           " has a type that cannot be read as text (" + std::to_string(type) + ")");
  }
}

// The database parameter block: the user and the password.
std::string ParameterBlock(const ZConnectSettings& settings) {
  // The version byte is followed by one entry per value: tag, length byte, bytes. A user "bob"
  // adds the user tag, 3 and the letters b, o, b.
  std::string block(1, fbapi::DpbVersion1);
  auto add = [&](char tag, const std::string& value, const char* what) {
    // The length has a single byte, so 256 would be stored as 0 and the client would misread the
    // rest of the block.
    if (value.size() > 255) throw EZSQLException(std::string("The ") + what + " is longer than 255 bytes");
    block += tag;
    block += static_cast<char>(value.size());
    block += value;
  };
  add(fbapi::DpbUserName, settings.user, "user name");
  add(fbapi::DpbPassword, settings.password, "password");
  return block;
}

}  // namespace

std::shared_ptr<ZSession> OpenFirebirdSession(const ZConnectSettings& settings) {
  const FbFunctions& fb = Functions();
  // host/port:path reaches the server over the network; a bare path would
  // open the file inside this process, bypassing the server and its users.
  std::string name;
  // Host "db1", port 3051 and database "/data/a.fdb" give "db1/3051:/data/a.fdb"; without a port
  // it is "db1:/data/a.fdb".
  if (!settings.host.empty()) {
    name = settings.host;
    if (settings.port > 0) name.append("/").append(std::to_string(settings.port));
    name += ':';
  }
  name += settings.database;
  // The client takes the length as a signed short, hence 32767 at most. The parameter block needs
  // no such test, being at most 1 + 2 * 257 = 515 bytes.
  if (name.size() > 0x7FFF) throw EZSQLException("The database name is too long");
  const std::string block = ParameterBlock(settings);
  Handle database{};
  StatusVector status;
  fb.attach(status.v, static_cast<short>(name.size()), name.data(), &database, static_cast<short>(block.size()),
            block.data());
  Check(fb, status);
  // The session owns the attachment from here on; if Begin throws, releasing the session detaches
  // it.
  auto session = std::make_shared<FbSession>(fb, database, settings.autoCommit);
  session->Begin();
  return session;
}
