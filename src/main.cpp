// TolvaroPlayer: the program composes the libraries; everything else lives in them.
#include <QApplication>

#include "app/startup.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    return tolvaro::RunPlayer();
}
