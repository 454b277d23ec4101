#pragma once

#include "AcceleratorTable.h"
#include "GuiUnits/GuiUnitPointer.h"
#include "Support/DiagnosticsUpload.h"
#include "Support/SummaryKindMetaType.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace Tovik {
namespace Support {

// The client's diagnostics summary on request: collected on a thread of its own per request,
// optionally with the detailed network script, then shown in the summary text window, uploaded
// to the operator's server or only announced. Published as "App.Actions.GenerateSummary",
// "App.Actions.CancelSummaryGeneration" and the F5, F6, F9 and F10 accelerators; progress is told
// through the "App.Events.Summary..." events, always on the GUI thread. One per client process.
class SummaryGenerator
{
public:
    struct Options
    {
        // Where the private script folder "Lunetra Internet" is made; empty: the temporary folder.
        QString tempFolder;
        // The script run for a detailed report; empty: the summary resources' script.
        QString scriptText;
        // The diagnostics server; an empty base: the client's settings.
        DiagnosticsUpload::Target upload;
        // How long destruction waits for runs still ending (a stalled upload) before leaving them
        // to finish on their own, without reaching the GUI again.
        int disposeWaitMs = 5000;
    };

    static SummaryGenerator* CreateInstance();
    static SummaryGenerator* CreateInstance(const Options& options);
    static SummaryGenerator* GetInstance();
    static void DeleteInstance();

    // GUI thread; needs the GUI invoker in the interface registry.
    SummaryGenerator();
    explicit SummaryGenerator(const Options& options);
    ~SummaryGenerator();
    SummaryGenerator(const SummaryGenerator&) = delete;
    SummaryGenerator& operator=(const SummaryGenerator&) = delete;

    // Starts a run when none is collecting or sending; otherwise shows the summary window. Kinds
    // other than Notepad, DiagnosticReport and Internal are refused.
    void GenerateSummary(bool detailed, SUMMARY_KIND kind);
    // Ends the current run at once (its script group is killed, its upload stopped, it raises no
    // further event); with wait, also waits, within the dispose bound, for every started run.
    void CancelSummaryGeneration(bool wait);
    // The last collected text in the read-only summary text window (GUI thread).
    void ShowSummaryInNotepad();

    QString GetSummary() const;
    QPlainTextEdit* GetTextWindow() const { return textWindow_.data(); }

private:
    struct Core;

    void AddUnits();
    void GenerateShort() { AcceleratorGenerate(false, SUMMARY_KIND_Notepad); }
    void GenerateDetailed() { AcceleratorGenerate(true, SUMMARY_KIND_Notepad); }
    void GenerateDiagnostic() { AcceleratorGenerate(false, SUMMARY_KIND_DiagnosticReport); }
    void GenerateDetailedDiagnostic() { AcceleratorGenerate(true, SUMMARY_KIND_DiagnosticReport); }
    void AcceleratorGenerate(bool detailed, SUMMARY_KIND kind);

    std::shared_ptr<Core> core_;
    std::vector<::Tovik::GuiUnits::GuiUnitPointer> units_;
    QPointer<QPlainTextEdit> textWindow_;

    static SummaryGenerator* instance_;
};

}
}
