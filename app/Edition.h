// The two editions of the updater. The edition is fixed per built program and
// compared by exact text equality.
#pragma once

inline constexpr const char* InstalacaoLocal = "INSTALACAO_LOCAL";
inline constexpr const char* InstalacaoEstado = "INSTALACAO_ESTADO";
