// data/pdfprobe FILE: opens a PDF the way the preview does and prints "<error> <pages>".
// The preview runs it first and kills it when it takes too long: a document whose
// loading never ends then costs a process, not the program.
#include "pdfview/pdf_open_error.h"

#include <QCoreApplication>

#include <cstdio>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    // Never outlives the program that asked, nor spins on for good if it is left behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit cpu{30, 30};
    setrlimit(RLIMIT_CPU, &cpu);
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdfprobe FILE\n");
        return 2;
    }
    QPdfDocument document;
    QList<QSizeF> pageSizes;
    const app::ui::PdfOpenError error = pdfview::loadDocument(document, QString::fromLocal8Bit(argv[1]), &pageSizes);
    std::printf("%d %lld\n", int(error), static_cast<long long>(pageSizes.size()));
    return std::fflush(stdout) == 0 ? 0 : 1;
}
