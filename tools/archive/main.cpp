// quorvan-archive: reads an archive; CSV export of its records and a summary.
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "ArchiveOptions.h"
#include "ArchiveStore.h"

namespace {
int Fail(const QString& reason) {
  std::cerr << "quorvan-archive: " << reason.toStdString() << "\n";
  return 1;
}

std::string InfoText(const ArchiveInfo& info) {
  std::string text;
  for (const ArchiveInfo::Plant& p : info.plants) {
    const auto day = [](const std::optional<QDate>& d) {
      return d ? d->toString(QStringLiteral("yyyy-MM-dd")).toStdString() : std::string("-");
    };
    text += "plant " + p.name.toStdString() + ": first " + day(p.first) + ", last " + day(p.last) + "\n";
    for (const auto& [record, rows] : p.rows) text += "  " + record.toStdString() + ": " + std::to_string(rows) + "\n";
  }
  if (info.plants.empty()) text += "no plants\n";
  text += "size: " + std::to_string(info.sizeBytes) + " bytes\n";
  return text;
}

bool Emit(const std::optional<QString>& out, const std::string& text, QString* error) {
  if (!out) {
    std::cout << text << std::flush;
    return bool(std::cout);
  }
  QSaveFile file(*out);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
      !file.commit()) {
    *error = QStringLiteral("cannot write %1: %2").arg(*out, file.errorString());
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quorvan-archive"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QUORVAN_VERSION));
  ArchiveOptions options;
  try {
    options = ParseArchiveOptions(QCoreApplication::arguments());
  } catch (const std::invalid_argument& e) {
    std::cerr << "quorvan-archive: " << e.what() << "\n" << kArchiveUsage;
    return 2;
  }
  if (options.action == ArchiveOptions::Action::Help) {
    std::cout << kArchiveUsage;
    return 0;
  }
  if (options.action == ArchiveOptions::Action::Version) {
    std::cout << "quorvan-archive " << QUORVAN_VERSION << "\n";
    return 0;
  }
  QString error;
  const auto store = ArchiveStore::Open(options.archive, true, &error);
  if (!store) return Fail(error);
  std::string text;
  if (options.action == ArchiveOptions::Action::Info) {
    text = InfoText(store->Info());
  } else if (!store->ExportCsv(options.plant, options.query, text, &error)) {
    return Fail(error);
  }
  if (!Emit(options.out, text, &error)) return Fail(error.isEmpty() ? QStringLiteral("cannot write the output") : error);
  return 0;
}
