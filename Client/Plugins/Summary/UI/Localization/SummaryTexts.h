#pragma once

// Every key of the summary catalogue with its English default, in registration order, then the
// Russian texts (the two titles have none). "%1" is the report code. Never rename or reorder a row.
// clang-format off
#define TOVIK_SUMMARY_TEXTS(X) \
    X(SummaryWindow_SummaryTitleText, "Summary") \
    X(SummaryWindow_DiagnosticSummaryTitleText, "Diagnostic Summary") \
    X(SummaryWindow_CollectingDataText, "Collecting data...") \
    X(SummaryWindow_SendingDataText, "Sending data...") \
    X(SummaryWindow_SendingFailedText, "Unable to send summary to Customer Care.") \
    X(SummaryWindow_SendingCanceledText, "Sending canceled. The collected data will be displayed for\nlocal view.") \
    X(SummaryWindow_SendingSucceededText, "Sending succeeded.") \
    X(SummaryWindow_SummaryCodeFormat, "Summary code: %1") \
    X(SummaryWindow_CancelButtonText, "Cancel") \
    X(SummaryWindow_ShowSummaryButtonText, "Summary")

#define TOVIK_SUMMARY_RUSSIAN_TEXTS(X) \
    X(SummaryWindow_CollectingDataText, "Сбор данных...") \
    X(SummaryWindow_SendingDataText, "Отправка данных...") \
    X(SummaryWindow_SendingFailedText, "Ошибка передачи отчета в Контактный центр.") \
    X(SummaryWindow_SendingCanceledText, "Отправка прервана. Собранные данные будут открыты для локального просмотра.") \
    X(SummaryWindow_SendingSucceededText, "Отчет отправлен.") \
    X(SummaryWindow_SummaryCodeFormat, "Код отчета: %1") \
    X(SummaryWindow_CancelButtonText, "Отмена") \
    X(SummaryWindow_ShowSummaryButtonText, "Отчет")
// clang-format on
