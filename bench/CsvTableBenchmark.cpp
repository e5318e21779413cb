// Reads a generated numeric CSV data table (header row, row-name column) with WQM_CsvTable and
// prints the seconds, then the seconds of Python's numpy.loadtxt and csv module on the same file.
//   veltrano_csvtable_bench [rows [columns]] [--no-python]
#include "data/formats/csv/WQM_CsvTable.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <omp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>

namespace {

// Writes a reproducible table into a temporary directory, reads it with WQM_CsvTable and then runs
// the Python readers on the same file. Generating the table is timed apart from reading it, and
// the checksum is summed after the reading clock has stopped. A table that cannot be written or
// comes back with the wrong shape ends the program with status 1, while a failed Python run is
// only reported.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Expression-like values: about half zeros, the rest with three decimals.
bool writeTable(const std::string& path, long rows, long columns)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // The fixed seed makes tables of the same size identical from run to run, so their times and
    // checksums can be compared.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> value(0.0, 100.0);
    std::string line;
    // The header starts with a corner cell above the row names, so it has columns + 1 fields, as
    // the data rows do.
    line = "genes\\cells";
    for (long j = 0; j < columns; ++j)
        line += ",c" + std::to_string(j);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file);
    // The longest text is ",100.000", 8 characters and the terminator, so 32 bytes are ample.
    char number[32];
    for (long i = 0; i < rows; ++i) {
        line = "g" + std::to_string(i);
        for (long j = 0; j < columns; ++j) {
            const double v = value(random);
            // Draws are uniform from 0 to 100, so about half fall below 50 and become a bare 0;
            // the others keep their value, such as 73.214.
            if (v < 50.0) {
                line += ",0";
            } else {
                std::snprintf(number, sizeof number, ",%.3f", v);
                line += number;
            }
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), file);
    }
    // fclose writes out what is still buffered, so its result has to be checked before the file
    // counts as written.
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    long rows = 20000;
    long columns = 2000;
    bool python = true;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-python") == 0)
            python = false;
        else if (positional++ == 0)
            rows = std::atol(argv[i]);
        else
            columns = std::atol(argv[i]);
    }
    // atol returns 0 for text that is not a number, so an unknown option such as --help also ends
    // here.
    if (rows <= 0 || columns <= 0) {
        std::cerr << "usage: veltrano_csvtable_bench [rows [columns]] [--no-python]\n";
        return 2;
    }

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("table.csv");
    auto start = std::chrono::steady_clock::now();
    if (!dir.isValid() || !writeTable(path.toStdString(), rows, columns)) {
        std::cerr << "cannot write " << path.toStdString() << "\n";
        return 1;
    }
    std::printf("table %ld x %ld, %.0f MB, written in %.2f s\n", rows, columns,
                double(QFileInfo(path).size()) / 1e6, secondsSince(start));
    std::fflush(stdout);

    WQM_CsvTable table;
    // The layout has to be described before readFloats: with the header row and name column
    // declared, the counts below cover the values alone.
    table.path = path;
    table.separator = ',';
    table.headerRow = true;
    table.rowNameColumn = true;
    start = std::chrono::steady_clock::now();
    const std::unique_ptr<float[]> cells = table.readFloats();
    const double seconds = secondsSince(start);
    // Both counts must match before the loop below uses them to index the array, which holds
    // rowCount * columnCount floats in one block.
    if (!cells || table.rowCount != std::uint64_t(rows) ||
        table.columnCount != std::uint64_t(columns)) {
        std::cerr << "the table was not read whole\n";
        return 1;
    }
    double checksum = 0.0;
    for (std::uint64_t i = 0; i < table.rowCount * table.columnCount; ++i)
        checksum += cells[i];
    std::printf("%-28s %8.2f s  rows %llu  checksum %.6e  (%d OpenMP threads)\n",
                "WQM_CsvTable::readFloats", seconds,
                static_cast<unsigned long long>(table.rowCount), checksum, omp_get_max_threads());
    std::fflush(stdout);

    if (python) {
        QProcess reference;
        reference.setProcessChannelMode(QProcess::ForwardedChannels);
        // The script's output is forwarded straight to the terminal, which is why stdout was
        // flushed just before.
        reference.start("/usr/bin/python3",
                        {QString::fromUtf8(VELTRANO_BENCH_DIR "/csv_table_reference.py"), path,
                         QString::number(columns)});
        if (!reference.waitForFinished(-1) || reference.exitCode() != 0)
            std::cerr << "the Python reference readers did not run\n";
    }
    return 0;
}
