// The part of libpq's C interface that the updater uses, declared here so that
// the Windows build needs no PostgreSQL headers: only types, the library
// itself is loaded at run time. On Linux these declarations are checked
// against libpq-fe.h when it is installed.
#pragma once

extern "C" {
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;
}

namespace pgapi {

using Oid = unsigned int;

// ConnStatusType and ExecStatusType values used here.
constexpr int ConnectionOk = 0;
constexpr int CommandOk = 1;
constexpr int TuplesOk = 2;

extern "C" {
using PQconnectdbFn = PGconn* (*)(const char* conninfo);
using PQstatusFn = int (*)(const PGconn* conn);
using PQerrorMessageFn = char* (*)(const PGconn* conn);
using PQfinishFn = void (*)(PGconn* conn);
using PQsetClientEncodingFn = int (*)(PGconn* conn, const char* encoding);
using PQexecParamsFn = PGresult* (*)(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                                     const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                                     int resultFormat);
using PQresultStatusFn = int (*)(const PGresult* res);
using PQresultErrorMessageFn = char* (*)(const PGresult* res);
using PQntuplesFn = int (*)(const PGresult* res);
using PQnfieldsFn = int (*)(const PGresult* res);
using PQfnameFn = char* (*)(const PGresult* res, int field_num);
using PQgetvalueFn = char* (*)(const PGresult* res, int tup_num, int field_num);
using PQgetisnullFn = int (*)(const PGresult* res, int tup_num, int field_num);
using PQgetlengthFn = int (*)(const PGresult* res, int tup_num, int field_num);
using PQclearFn = void (*)(PGresult* res);
}

}  // namespace pgapi
