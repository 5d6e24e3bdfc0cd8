#include "app/Settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <utility>
#include <vector>

#include "app/Edition.h"
#include "app/Messages.h"

namespace {

// QSettings splits an unquoted value at commas into a list; a password may
// hold commas, so the pieces are joined back.
std::string ValueText(const QVariant& value) {
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(',').toStdString();
  return value.toString().toStdString();
}

}  // namespace

bool LoadSettings(const std::string& folder, const std::string& edition, UpdateSettings& settings,
                  std::string& problem) {
  const std::string path = folder + "/" + SettingsFileName;
  const QString qpath = QString::fromStdString(path);
  QFileInfo info(qpath);
  if (!info.exists() || !info.isFile()) {
    problem = msg::ConfiguracaoAusente(path);
    return false;
  }
  if (!info.isReadable()) {
    problem = msg::ConfiguracaoIlegivel(path);
    return false;
  }
  QSettings ini(qpath, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) {
    problem = msg::ConfiguracaoIlegivel(path);
    return false;
  }
  // Each edition needs the package password and its own database passwords.
  std::vector<std::pair<const char*, std::string*>> wanted = {{"senhaPacote", &settings.senhaPacote}};
  if (edition == InstalacaoLocal) {
    wanted.emplace_back("senhaBancoLocal", &settings.senhaBancoLocal);
  } else {
    wanted.emplace_back("senhaBancoEstado", &settings.senhaBancoEstado);
    wanted.emplace_back("senhaBancoEstadoAlternativa", &settings.senhaBancoEstadoAlternativa);
  }
  ini.beginGroup("senhas");
  for (auto& [key, target] : wanted) {
    if (!ini.contains(key)) {
      problem = msg::ChaveAusente(path, key);
      return false;
    }
    *target = ValueText(ini.value(key));
  }
  return true;
}
