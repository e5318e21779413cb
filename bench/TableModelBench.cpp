// Times the table model behind the marker list and the statistics tables at a large size: a fill
// of 30,000 rows x 8 columns inside one reset, a sort by a numeric column through the
// multi-column proxy, and a filter by a wildcard name pattern.
//
//   veltrano_tablemodel_bench [--rows N] [--repeat R]
#include "BenchCommandLine.h"
#include "panels/models/QMultiColumnSortFilterProxyModel.h"
#include "panels/models/QTableItemModel.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace {

[[noreturn]] void usage(const char* why)
{
    benchcli::failUsage(why, "veltrano_tablemodel_bench [--rows N] [--repeat R]");
}

// The milli period with a double keeps fractions of a millisecond, which a cast to whole
// milliseconds would drop.
double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t rows = 30000;
    int repeat = 3;
    benchcli::forEachOption(argc, argv, usage, [&](const std::string& arg, auto& value) {
        if (arg == "--rows")
            rows = std::stoull(value());
        else if (arg == "--repeat")
            repeat = std::max(1, std::stoi(value()));
        else
            usage(("unknown option " + arg).c_str());
    });
    // Must precede the QGuiApplication, which picks its platform plugin when it is constructed.
    // With the offscreen plugin no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uniform(-100.0, 100.0);
    // All cells are made before any clock starts, so random numbers and string formatting stay out
    // of the fill time.
    std::vector<std::vector<QVariant>> data(rows);
    for (uint64_t r = 0; r < rows; ++r) {
        auto& row = data[r];
        // Numbers are drawn from 0 to 99999, so names can repeat. With this name, six floats and
        // the final double, a row has the 8 columns the model is created with.
        row.push_back(QString("GENE%1").arg(rng() % 100000)); // name
        for (int c = 1; c < 7; ++c)
            row.push_back(float(uniform(rng)));
        row.push_back(double(uniform(rng))); // p-value-like column
    }

    double fill = 1e300, sort = 1e300, filter = 1e300;
    int shown = 0;
    for (int k = 0; k < repeat; ++k) {
        // A new model and proxy for each pass: the fill starts from an empty model and the sort
        // never meets rows an earlier pass has ordered. The proxy is declared second and so is
        // destroyed before its source.
        QTableItemModel model(nullptr, true, 8);
        QMultiColumnSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);

        auto start = std::chrono::steady_clock::now();
        // The proxy is already attached, so its reaction to the reset counts towards the fill.
        model.beginResetModel();
        model.setRowCount(rows);
        for (uint64_t r = 0; r < rows; ++r)
            model.setRow(r, data[r], Qt::Checked, true);
        model.endResetModel();
        fill = std::min(fill, millisecondsSince(start));

        start = std::chrono::steady_clock::now();
        proxy.sort(1, Qt::DescendingOrder);
        sort = std::min(sort, millisecondsSince(start));

        start = std::chrono::steady_clock::now();
        // Case is ignored because the names are written in capitals: GENE12345 fits the pattern.
        proxy.regularExpressions[0] = QRegExp("gene1*5", Qt::CaseInsensitive, QRegExp::Wildcard);
        proxy.invalidateFilter();
        // Asking for the row count inside the timed span includes filtering that is put off until
        // the rows are needed.
        shown = proxy.rowCount();
        filter = std::min(filter, millisecondsSince(start));
    }
    std::printf("rows %llu x 8 columns, best of %d\n", static_cast<unsigned long long>(rows),
                repeat);
    std::printf("fill (one reset)          %8.1f ms\n", fill);
    std::printf("sort by a numeric column  %8.1f ms\n", sort);
    std::printf("filter by a name pattern  %8.1f ms (%d rows shown)\n", filter, shown);
    return 0;
}
