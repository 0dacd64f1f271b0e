#include "analysis/analysis.h"

namespace ctlx {

ReportOutcome printInformationReport(const ReportRequest&, const ImageLayout&, const CartridgeInfo&)
{
    return ReportOutcome::cancelled;
}

}  // namespace ctlx
