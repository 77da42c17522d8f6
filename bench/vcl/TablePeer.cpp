// The peer of the start-up benchmark: a minimal Qt 6 program that shows a
// table view of the given number of rows (ten short text columns), titled
// as asked, and stays until it is ended.
#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 0;
    constexpr int columns = 10;
    QStandardItemModel model(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            model.setItem(r, c, new QStandardItem(QStringLiteral("cell %1.%2").arg(r).arg(c)));
    QTableView view;
    view.setModel(&model);
    view.setWindowTitle(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Table"));
    view.resize(1217, 722);
    view.show();
    return app.exec();
}
