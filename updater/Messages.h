// Captions and texts of the updater's message boxes, byte for byte as the
// users know them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transaction/TransactionProblem.h"

namespace msg {

// The window's own texts.
inline constexpr const char* TituloJanela = "Atualização ORVADE";
inline constexpr const char* RotuloAviso = " Aviso: ";
// The doubled CR LF leaves an empty line before the instruction.
inline constexpr const char* Aviso =
    "Ao realizar esta atualização, certifique-se que não haja acessos ao sistema ORVADE. "
    "\r\n\r\nPressione o botão abaixo para iniciar a atualização.";
// The & is not displayed: Windows makes the letter after it, A, the button's access key.
inline constexpr const char* BotaoAtualizar = "&Atualizar";
inline constexpr const char* RotuloDados = " Informe os dados abaixo: ";
inline constexpr const char* RotuloUF = "UF:";
inline constexpr const char* RotuloServidor = "IP ou nome do servidor do PostgreSQL:";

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
// Ends in a colon and a space so that an error text can follow directly; VersaoNaoLida and
// PatchNaoGravado are built the same way.
inline constexpr const char* SemConexao = "Não foi possível se conectar ao banco de dados! Erro: ";
inline constexpr const char* VersaoNaoLida = "Erro ao selecionar a versão do sistema ORVADE: ";
inline constexpr const char* NaoConfigurado = "O sistema ORVADE ainda não foi configurado.";
inline constexpr const char* Finalizada = "Atualização finalizada.";
inline constexpr const char* PatchNaoGravado = "Erro ao atualizar a versão do sistema ORVADE: ";

// The expected version is fixed in the text, so it must be changed here whenever the updater is
// made for another one.
inline std::string VersaoDiferente(const std::string& version) {
  return "A versão do sistema ORVADE (" + version + ") é diferente da versão esperada (3.2).";
}

// Names only the patch level found; unlike VersaoDiferente, it does not say which one was
// expected.
inline std::string PatchDiferente(const std::string& patch) {
  return "A versão de atualização do sistema ORVADE (" + patch + ") é diferente da versão esperada.";
}

inline std::string DescompactacaoFalhou(const std::string& arquivoZip, const std::string& destino,
                                        const std::string& error) {
  // Only a space separates error from the closing sentence, so any full stop between them has to
  // come with error.
  return "Erro ao descompactar arquivo de " + arquivoZip + " para " + destino + ": " + error +
         " A aplicação será finalizada.";
}

// Boxes of a program built with the publisher's key when the package's
// signature (the package's name + ".sig") does not let it through.
inline std::string PacoteNaoAssinado(const std::string& assinatura) {
  return "O pacote de atualização não está assinado: " + assinatura +
         " não foi encontrado. A aplicação será finalizada.";
}
inline std::string AssinaturaNaoConfere(const std::string& assinatura, const std::string& arquivoZip) {
  // Names both possible causes, because a signature that does not match cannot tell a foreign
  // signer from a package changed later.
  return "A assinatura " + assinatura + " não corresponde ao pacote de atualização " + arquivoZip +
         ": o pacote não foi assinado pelo fornecedor do ORVADE ou foi alterado depois de assinado. "
         "A aplicação será finalizada.";
}
inline std::string AssinaturaIlegivel(const std::string& assinatura, const std::string& error) {
  return "Não foi possível ler a assinatura do pacote de atualização " + assinatura + ": " + error +
         " A aplicação será finalizada.";
}
// Starts in lower case and brings its own full stop, to fit between the colon and the closing
// sentence of AssinaturaIlegivel.
inline constexpr const char* AssinaturaIncompleta = "a leitura terminou antes do fim do arquivo.";
inline constexpr const char* AssinaturaEhPasta = "o nome é de uma pasta, não de um arquivo.";

// 1234567 -> "1.234.567", as Portuguese readers group digits.
inline std::string Agrupado(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot precedes a digit when the digits left, itself included, are a multiple of three: in
    // 1234567 at i = 1 (6 left) and i = 4 (3 left). Without i > 0, 123456 would begin with a dot.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

// E of the extraction box when the update could not begin, or its swap
// found a file of the package out of place.
inline std::string ProblemaDaAtualizacao(const TransactionProblem& problem) {
  // Each case reads the path and only the other fields that suit its kind: needed and available
  // for space, systemText for the folder, found and expected for sizes. A new kind needs a case
  // here, or its box shows nothing but the path.
  switch (problem.kind) {
    case TransactionProblemKind::NotEnoughSpace:
      return "Espaço livre insuficiente em " + problem.path + ": são necessários " + Agrupado(problem.needed) +
             " bytes e há " + Agrupado(problem.available) + " bytes livres.";
    case TransactionProblemKind::WorkFolderNotMade:
      return "Não foi possível criar a pasta de trabalho da atualização " + problem.path + ": " + problem.systemText;
    case TransactionProblemKind::UpdateInProgress:
      return "Uma atualização desta instalação está em andamento ou foi interrompida: " + problem.path;
    case TransactionProblemKind::BackupLeftOver:
      return "A cópia de segurança de uma atualização anterior ainda existe em " + problem.path;
    case TransactionProblemKind::StagedUnplanned:
      return problem.path + ": o arquivo extraído não corresponde a nenhuma entrada do pacote";
    case TransactionProblemKind::StagedSizeDiffers:
      return problem.path + ": tamanho extraído (" + std::to_string(problem.found) +
             " bytes) diferente do registrado no pacote (" + std::to_string(problem.expected) + " bytes)";
    case TransactionProblemKind::StagedMissing:
      return problem.path + ": o arquivo extraído não está mais na pasta de preparação";
    case TransactionProblemKind::NotInInstallation:
      return problem.path + ": o arquivo não está na instalação com o tamanho do pacote (" +
             std::to_string(problem.expected) + " bytes) após a troca.";
  }
  // Reached only for a kind without a case above; the path at least says where the trouble lies.
  return problem.path;
}

// E when a package entry cannot become a file of its own inside the
// installation; the update stops before anything is written.
inline std::string EntradaSemNome(std::size_t position) {
  // An entry without a name can only be pointed out by its place. The number is printed as given,
  // so the caller decides where counting starts.
  return "a entrada nº " + std::to_string(position) + " do pacote não tem nome";
}
inline std::string EntradaForaDaInstalacao(const std::string& entry) {
  return entry + ": o nome leva para fora da pasta de instalação";
}
inline std::string EntradaNomeInvalido(const std::string& entry) {
  return entry + ": o nome não é válido como nome de arquivo neste sistema";
}
// Shows both entries, since two names can be spelled differently and still lead to one file.
inline std::string EntradaMesmoArquivo(const std::string& entry, const std::string& other) {
  return entry + ": o nome leva ao mesmo arquivo que " + other;
}
// A file and a folder cannot share one name in the same place, so entries such as "a" and "a/b"
// exclude each other.
inline std::string EntradaArquivoEPasta(const std::string& entry, const std::string& other) {
  return entry + ": o mesmo nome seria arquivo e pasta (" + other + ")";
}

// The end of E when a failure after the first change to the installation
// has been undone, or could not be.
inline constexpr const char* InstalacaoNaoAlterada = " A instalação não foi alterada.";
// Starts with a space, like InstalacaoNaoAlterada, because it is added to the end of an error
// text. It names the backup so that the user can still put the original files back by hand.
inline std::string InstalacaoNaoRestaurada(const std::string& problem, const std::string& backup) {
  return " A instalação não pôde ser restaurada por completo (" + problem + "). Os arquivos originais estão em " +
         backup + ".";
}

// An update that a killed process left half done, undone at the next start.
inline constexpr const char* CaptionRecuperacao = "Recuperação da atualização";
// Both counts are of files and both are int, so exchanged arguments would compile and give a wrong
// message: restored comes first, then removed, as in LogRestaurada.
inline std::string AtualizacaoDesfeita(const std::string& installation, int restored, int removed) {
  return "A atualização interrompida de " + installation + " foi desfeita: " + std::to_string(restored) +
         " arquivo(s) restaurado(s) e " + std::to_string(removed) +
         " arquivo(s) novo(s) removido(s). A instalação está como antes da atualização.";
}
// The problem stands in brackets inside the sentence, so it reads best without a full stop of its
// own. Unlike AtualizacaoDesfeita, this text announces the end of the program.
inline std::string AtualizacaoNaoDesfeita(const std::string& installation, const std::string& problem,
                                          const std::string& backup) {
  return "A atualização interrompida de " + installation + " não pôde ser desfeita (" + problem +
         "). Os arquivos originais estão em " + backup + ". A aplicação será finalizada.";
}

// The version in the database settles the matter: once the new one is written there, the swapped
// files are kept, since undoing them would leave old files beside a newer database.
inline std::string AtualizacaoConcluida(const std::string& installation) {
  return "A atualização interrompida de " + installation +
         " foi concluída: a nova versão já estava gravada no banco de dados. A instalação está atualizada.";
}
// A settings text quoted inside a box keeps its sentence but not its ending,
// which the box has once.
inline std::string SemFinalizacao(std::string problem) {
  // The space in front belongs to the ending, so no blank is left behind. The text must equal,
  // byte for byte, the last sentence of ConfiguracaoAusente, ConfiguracaoIlegivel and
  // ChaveAusente; if only one side is reworded, the sentence stays inside the quoted text.
  constexpr std::string_view ending = " A aplicação será finalizada.";
  // The size is compared first because the subtraction is unsigned: for a shorter text it would
  // wrap round and compare would throw. "X. A aplicação será finalizada." becomes "X.", with its
  // own full stop kept.
  if (problem.size() >= ending.size() && problem.compare(problem.size() - ending.size(), ending.size(), ending) == 0)
    problem.resize(problem.size() - ending.size());
  return problem;
}
// For a database that gives no answer: without the stored version, neither completing nor undoing
// can be justified. It therefore names the journal, which the recovery still needs, and not the
// backup.
inline std::string AtualizacaoPendente(const std::string& installation, const std::string& problem,
                                       const std::string& journal) {
  return "A atualização interrompida de " + installation +
         " não pôde ser concluída nem desfeita, pois não foi possível consultar a versão gravada no banco de dados (" +
         SemFinalizacao(problem) + "). Nada foi alterado; o registro da atualização continua em " + journal +
         ". A aplicação será finalizada.";
}

// The end of E when the patch mark met an error and the database could not
// be asked afterwards whether the new level is written: the swapped files stay
// for the next start to complete or undo.
inline std::string VersaoNaoConsultada(const std::string& problem, const std::string& journal) {
  // Begins with a space because it continues an error text. Unlike AtualizacaoPendente, it belongs
  // to the run that made the swap, so it tells the user that the next start will decide.
  return " Não foi possível consultar a versão gravada no banco de dados (" + SemFinalizacao(problem) +
         "). A atualização não foi concluída nem desfeita; o registro da atualização continua em " + journal +
         " e o programa a concluirá ou desfará ao iniciar, conforme o banco de dados.";
}

// The headless program's progress line on a terminal.
inline std::string Progresso(int percent) { return "Atualizando... " + std::to_string(percent) + "%"; }

// The headless program's count after the finished box.
inline std::string ArquivosContados(int replaced, int added) {
  return "Arquivos substituídos: " + std::to_string(replaced) + ". Arquivos adicionados: " + std::to_string(added) +
         ".";
}

// The lines of the run's entry in the log.
inline std::string LogInicio(const std::string& edition, const std::string& programFolder) {
  return "Início da atualização, edição " + edition + ", programa em " + programFolder;
}
inline std::string LogPastaInstalacao(const std::string& folder) { return "Pasta da instalação: " + folder; }
inline std::string LogVersaoEncontrada(const std::string& version, const std::string& patch) {
  return "Versão encontrada: " + version + ", patch " + patch;
}
// Caption and text go in unchanged, so a text with line breaks, such as IISNaoEncontrado with its
// carriage return, brings them into the log.
inline std::string LogResultado(const std::string& caption, const std::string& text) {
  return "Resultado: " + caption + ": " + text;
}
// The result of a run that stops to ask for input and so has no caption or text to record.
inline constexpr const char* LogAguardandoDados = "Resultado: à espera da UF e do servidor";
inline std::string LogErroInesperado(const std::string& error) { return "Resultado: erro inesperado: " + error; }
// For a run that changed nothing, so there was nothing to put back; LogRestauradaSemContagem says
// only that the state is as before, without counts.
inline constexpr const char* LogNadaAlterado = "Restauração: nenhum arquivo da instalação foi alterado";
inline std::string LogRestaurada(int restored, int removed) {
  return "Restauração: " + std::to_string(restored) + " arquivo(s) substituído(s) devolvido(s) e " +
         std::to_string(removed) + " arquivo(s) novo(s) removido(s); a instalação está como antes";
}
// Records that the swapped files were left in place on purpose, with the journal kept for the next
// start to act on.
inline std::string LogRecuperacaoPendente(const std::string& journal) {
  return "Restauração: nada foi desfeito; o registro da atualização continua em " + journal +
         " para a recuperação ao iniciar";
}
// An error reply does not prove that the write failed; a connection can break after the commit,
// for example. This line explains why such a run still counts the new version as written.
inline std::string LogVersaoGravadaApesarDoErro(const std::string& error) {
  return "Versão: o banco de dados respondeu com erro (" + error + "), mas a nova versão está gravada";
}
inline constexpr const char* LogRestauradaSemContagem = "Restauração: a instalação está como antes";
inline std::string LogNaoRestaurada(const std::string& problem, const std::string& backup) {
  // The backup's path is logged too, so that the original files can be found after the box is
  // closed.
  return "Restauração incompleta (" + problem + "); os arquivos originais estão em " + backup;
}
inline std::string LogRecuperacao(const std::string& caption, const std::string& text) {
  return "Recuperação ao iniciar: " + caption + ": " + text;
}
inline std::string LogSobrasRemovidas(const std::string& installation) {
  // Speaks of leftovers only: no file of the installation is said to be restored or removed,
  // unlike in AtualizacaoDesfeita.
  return "Recuperação ao iniciar: restos de uma atualização de " + installation + " removidos";
}

// Settings supplied beside the program.
inline std::string ConfiguracaoAusente(const std::string& path) {
  // The last sentence is the one SemFinalizacao cuts off when this text is quoted inside another
  // box; the two texts below end in the same way.
  return "O arquivo de configuração " + path + " não foi encontrado. A aplicação será finalizada.";
}

inline std::string ConfiguracaoIlegivel(const std::string& path) {
  return "O arquivo de configuração " + path + " não pôde ser lido. A aplicação será finalizada.";
}

inline std::string ChaveAusente(const std::string& path, const std::string& key) {
  // Gives the name of the key and never a value, so nothing stored in the [senhas] section gets
  // into a box or the log through this text.
  return "A configuração \"" + key + "\" não foi encontrada na seção [senhas] do arquivo " + path +
         ". A aplicação será finalizada.";
}

}  // namespace msg
