// Captions and texts of the updater's message boxes, byte for byte as the
// users know them.
#pragma once

#include <string>

namespace msg {

inline constexpr const char* CaptionIIS = "Localizando Instalação do IIS";
inline constexpr const char* CaptionAtencao = "Atenção";
inline constexpr const char* CaptionErro = "Erro";
inline constexpr const char* CaptionFim = "Fim da atualização";

// A single carriage return, no line feed, between the two sentences.
inline constexpr const char* IISNaoEncontrado = "Nenhuma instalação do IIS localizada \rA aplicação será finalizada.";
inline constexpr const char* OrvadeNaoEncontrado =
    "O sistema ORVADE não foi encontrado neste computador. A aplicação será finalizada.";
inline constexpr const char* InformeUF = "Por favor, informe a UF de instalação.";
inline constexpr const char* InformeServidor = "Por favor, informe o IP ou nome do servidor do PostgreSQL.";
inline constexpr const char* SemConexao = "Não foi possível se conectar ao banco de dados! Erro: ";
inline constexpr const char* VersaoNaoLida = "Erro ao selecionar a versão do sistema ORVADE: ";
inline constexpr const char* NaoConfigurado = "O sistema ORVADE ainda não foi configurado.";
inline constexpr const char* Finalizada = "Atualização finalizada.";
inline constexpr const char* PatchNaoGravado = "Erro ao atualizar a versão do sistema ORVADE: ";

inline std::string VersaoDiferente(const std::string& version) {
  return "A versão do sistema ORVADE (" + version + ") é diferente da versão esperada (3.2).";
}

inline std::string PatchDiferente(const std::string& patch) {
  return "A versão de atualização do sistema ORVADE (" + patch + ") é diferente da versão esperada.";
}

inline std::string DescompactacaoFalhou(const std::string& arquivoZip, const std::string& destino,
                                        const std::string& error) {
  return "Erro ao descompactar arquivo de " + arquivoZip + " para " + destino + ": " + error +
         " A aplicação será finalizada.";
}

// E when a package entry cannot become a file of its own inside the
// installation; the update stops before anything is written.
inline std::string EntradaSemNome(std::size_t position) {
  return "a entrada nº " + std::to_string(position) + " do pacote não tem nome";
}
inline std::string EntradaForaDaInstalacao(const std::string& entry) {
  return entry + ": o nome leva para fora da pasta de instalação";
}
inline std::string EntradaNomeInvalido(const std::string& entry) {
  return entry + ": o nome não é válido como nome de arquivo neste sistema";
}
inline std::string EntradaMesmoArquivo(const std::string& entry, const std::string& other) {
  return entry + ": o nome leva ao mesmo arquivo que " + other;
}
inline std::string EntradaArquivoEPasta(const std::string& entry, const std::string& other) {
  return entry + ": o mesmo nome seria arquivo e pasta (" + other + ")";
}

// The end of E when a failure after the first change to the installation
// has been undone, or could not be.
inline constexpr const char* InstalacaoNaoAlterada = " A instalação não foi alterada.";
inline std::string InstalacaoNaoRestaurada(const std::string& problem, const std::string& backup) {
  return " A instalação não pôde ser restaurada por completo (" + problem + "). Os arquivos originais estão em " +
         backup + ".";
}

// An update that a killed process left half done, undone at the next start.
inline constexpr const char* CaptionRecuperacao = "Recuperação da atualização";
inline std::string AtualizacaoDesfeita(const std::string& installation, int restored, int removed) {
  return "A atualização interrompida de " + installation + " foi desfeita: " + std::to_string(restored) +
         " arquivo(s) restaurado(s) e " + std::to_string(removed) +
         " arquivo(s) novo(s) removido(s). A instalação está como antes da atualização.";
}
inline std::string AtualizacaoNaoDesfeita(const std::string& installation, const std::string& problem,
                                          const std::string& backup) {
  return "A atualização interrompida de " + installation + " não pôde ser desfeita (" + problem +
         "). Os arquivos originais estão em " + backup + ". A aplicação será finalizada.";
}

// The headless program's count after the finished box.
inline std::string ArquivosContados(int replaced, int added) {
  return "Arquivos substituídos: " + std::to_string(replaced) + ". Arquivos adicionados: " + std::to_string(added) +
         ".";
}

// Settings supplied beside the program.
inline std::string ConfiguracaoAusente(const std::string& path) {
  return "O arquivo de configuração " + path + " não foi encontrado. A aplicação será finalizada.";
}

inline std::string ConfiguracaoIlegivel(const std::string& path) {
  return "O arquivo de configuração " + path + " não pôde ser lido. A aplicação será finalizada.";
}

inline std::string ChaveAusente(const std::string& path, const std::string& key) {
  return "A configuração \"" + key + "\" não foi encontrada na seção [senhas] do arquivo " + path +
         ". A aplicação será finalizada.";
}

}  // namespace msg
