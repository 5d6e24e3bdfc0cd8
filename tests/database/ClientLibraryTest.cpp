// Loading the database client libraries: a library that cannot be loaded is
// an ordinary error that names every library tried.
#include <gtest/gtest.h>

#include "database/ClientLibrary.h"
#include "database/ZConnection.h"
#include "database/ZQuery.h"
#include "tests/common/Assertions.h"

namespace {

using testcommon::ThrowsWithMessage;

// Checks each name with its opening parenthesis and the "; " between entries, but not the reason
// inside, which comes from the system's loader and differs between platforms.
TEST(ClientLibrary, NoneLoadsNamesEachTried) {
  std::string error;
  EXPECT_EQ(ClientLibrary::LoadFirst({"liborvade-none-1.so.7", "orvade-none-2.dll"}, error), nullptr);
  EXPECT_NE(error.find("liborvade-none-1.so.7 ("), std::string::npos) << error;
  EXPECT_NE(error.find("; orvade-none-2.dll ("), std::string::npos) << error;
}

TEST(ClientLibrary, TheFirstThatLoadsIsKept) {
  std::string error;
#ifdef _WIN32
  const std::string present = "kernel32.dll";
  const char* function = "GetLastError";
#else
  const std::string present = "libc.so.6";
  const char* function = "strlen";
#endif
  // The missing name comes first, so success shows that the search goes on after a failure; Name()
  // must then give the one that loaded.
  ClientLibrary* first = ClientLibrary::LoadFirst({"liborvade-none.so.1", present}, error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(first->Name(), present);
  EXPECT_NE(first->Symbol(function), nullptr);
  EXPECT_EQ(first->Symbol("orvade_no_such_function"), nullptr);
  // The same pointer, not merely an equal library: a second request gets the object already
  // loaded.
  EXPECT_EQ(ClientLibrary::LoadFirst({present}, error), first);
}

// Assigning the protocol raises nothing here; the name is rejected on connecting, and the failed
// attempt must leave the connection closed.
TEST(ZConnection, AnUnknownProtocolIsAConnectionError) {
  TZConnection connection;
  connection.Protocol = "oracle-9";
  EXPECT_TRUE(ThrowsWithMessage<EZSQLException>([&] { connection.SetConnected(true); },
                                                "Requested database driver was not found: \"oracle-9\""))
      << "connected";
  EXPECT_FALSE(connection.Connected());
}

// Covers two states in turn: a query with no connection assigned, then one whose connection was
// never opened.
TEST(ZQuery, NothingRunsWithoutAnOpenConnection) {
  TZConnection connection;
  TZQuery query;
  query.SQL = "select 1 from rdb$database";
  EXPECT_THROW(query.Open(), EZSQLException);
  query.Connection = &connection;
  EXPECT_THROW(query.ExecSQL(), EZSQLException);
  // After the failed calls Eof() has to be true, so that a loop over the rows ends at once.
  EXPECT_TRUE(query.Eof());
  query.Close();  // harmless when nothing is open
}

#ifdef _WIN32
// No Firebird client is installed under the test's Wine: the connection fails
// with the libraries tried, in the order tried.
TEST(ZConnection, AMissingFirebirdClientNamesTheLibrariesTried) {
  TZConnection connection;
  connection.Protocol = "firebird-1.5";
  connection.HostName = "localhost";
  connection.Port = 3050;
  connection.Database = "C:/inetpub/wwwroot/orvade_local/banco/orvadelocal.dat";
  connection.User = "SYSDBA";
  try {
    connection.SetConnected(true);
    FAIL() << "connected";
  } catch (const EZSQLException& e) {
    const std::string message = e.what();
    // Searching backwards from position 0 can match only at the start, so fbclient.dll must be the
    // first library named. Error 126 is the Windows code for a module that was not found.
    EXPECT_EQ(message.rfind("The Firebird client library could not be loaded: fbclient.dll (error 126", 0), 0u)
        << message;
    EXPECT_NE(message.find("; gds32.dll (error 126"), std::string::npos) << message;
  }
  EXPECT_FALSE(connection.Connected());
}
#endif

}  // namespace
