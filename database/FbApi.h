// The part of Firebird's C interface (the one of InterBase and Firebird 1.5
// onwards) that the updater uses, declared here so that the Windows build
// needs no Firebird headers: only types, the library itself is loaded at run
// time. On Linux these declarations are checked against ibase.h when it is
// installed.
#pragma once

#include <cstdint>

namespace fbapi {

// The 32-bit Windows client exports its functions with the stdcall
// convention; 64-bit Windows and Linux have only one.
#if defined(_WIN32) && !defined(_WIN64)
#define ORVADE_FB_CALL __stdcall
#else
#define ORVADE_FB_CALL
#endif

using Status = std::intptr_t;  // one entry of the status vector
constexpr int StatusLength = 20;
// Handles are pointers in the 32-bit clients and 32-bit numbers in the
// 64-bit ones.
#if UINTPTR_MAX > 0xFFFFFFFFu
using Handle = unsigned int;
#else
using Handle = void*;
#endif
using Long = std::int32_t;

struct XSQLVAR {
  short sqltype;
  short sqlscale;
  short sqlsubtype;
  short sqllen;
  char* sqldata;
  short* sqlind;
  short sqlname_length;
  char sqlname[32];
  short relname_length;
  char relname[32];
  short ownname_length;
  char ownname[32];
  short aliasname_length;
  char aliasname[32];
};

struct XSQLDA {
  short version;
  char sqldaid[8];
  Long sqldabc;
  short sqln;
  short sqld;
  XSQLVAR sqlvar[1];
};

constexpr short SqldaVersion1 = 1;
constexpr unsigned short Dialect3 = 3;
constexpr unsigned short DsqlDrop = 2;
constexpr Status FetchEnd = 100;  // isc_dsql_fetch: no more rows

// Column types (the lowest bit marks a nullable column).
constexpr short SqlText = 452;
constexpr short SqlVarying = 448;
constexpr short SqlShort = 500;
constexpr short SqlLong = 496;
constexpr short SqlInt64 = 580;
constexpr short SqlFloat = 482;
constexpr short SqlDouble = 480;

// Database parameter block.
constexpr char DpbVersion1 = 1;
constexpr char DpbUserName = 28;
constexpr char DpbPassword = 29;

extern "C" {
using AttachDatabaseFn = Status(ORVADE_FB_CALL*)(Status*, short, const char*, Handle*, short, const char*);
using DetachDatabaseFn = Status(ORVADE_FB_CALL*)(Status*, Handle*);
// Variadic, hence the C convention on every system.
using StartTransactionFn = Status (*)(Status*, Handle*, short, ...);
using CommitTransactionFn = Status(ORVADE_FB_CALL*)(Status*, Handle*);
using RollbackTransactionFn = Status(ORVADE_FB_CALL*)(Status*, Handle*);
using DsqlAllocateStatementFn = Status(ORVADE_FB_CALL*)(Status*, Handle*, Handle*);
using DsqlPrepareFn = Status(ORVADE_FB_CALL*)(Status*, Handle*, Handle*, unsigned short, const char*, unsigned short,
                                              XSQLDA*);
using DsqlDescribeFn = Status(ORVADE_FB_CALL*)(Status*, Handle*, unsigned short, XSQLDA*);
using DsqlExecuteFn = Status(ORVADE_FB_CALL*)(Status*, Handle*, Handle*, unsigned short, const XSQLDA*);
using DsqlFetchFn = Status(ORVADE_FB_CALL*)(Status*, Handle*, unsigned short, const XSQLDA*);
using DsqlFreeStatementFn = Status(ORVADE_FB_CALL*)(Status*, Handle*, unsigned short);
// fb_interpret (Firebird 2 onwards) and isc_interprete (every version).
using InterpretFn = Long(ORVADE_FB_CALL*)(char*, unsigned int, const Status**);
using InterpreteFn = Long(ORVADE_FB_CALL*)(char*, Status**);
}

}  // namespace fbapi
