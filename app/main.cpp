// quorvan-monitor: the plant monitor's one window.
#include <QApplication>

#include "B_START.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  InstallGermanTranslations(app);
  TStart window;
  window.show();
  return app.exec();
}
