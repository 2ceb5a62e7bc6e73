/*
 * Keeps every driver result code and its operator text in one X-macro list and expands that list
 * twice: once into the Code enum and once into the Texts table of code and text pairs. A
 * compile-time check compares every pair of table entries and stops the build when two names share
 * a number. Running stays outside the list as a plain int, because a command that is still running
 * has no result code and no text to show.
 */
#pragma once

// The result codes of the driver's calls and the text the operator reads for each. The names
// and the texts are made from this one list, so a code cannot be added without its text.
// clang-format off
#define ACS_DRIVER_RESULTS(X)                                                                     \
    X(Ok, 0, "Успешная операция.")                                                                \
    X(PortNotOpened, 1, "Коммуникационный порт не открыт (и не делалось попытки открыть).")       \
    X(PortClosed, 2, "Коммуникационный порт закрыт.")                                             \
    X(PortAlreadyOpen, 3, "Коммуникационный порт уже открыт.")                                    \
    X(PortOpenFailed, 4, "Ошибка открытия порта. Возможно, порт занят другим приложением или "    \
                         "физически отсутствует.")                                                \
    X(PortBuffersFailed, 5, "Ошибка установки буферов ввода-вывода последовательного порта.")     \
    X(PortReadParamsFailed, 6, "Ошибка получения параметров порта.")                              \
    X(PortSetParamsFailed, 7, "Ошибка установки параметров порта.")                               \
    X(PortTimeoutFailed, 8, "Ошибка установки таймаута последовательного порта.")                 \
    X(SerialPortClosed, 9, "Последовательный порт закрыт.")                                       \
    X(PortCloseFailed, 10, "Ошибка закрытия последовательного порта.")                            \
    X(QueueFull, 11, "Ошибка внесения запроса в очередь запросов сервера.")                       \
    X(BadCommand, 12, "Некорректная команда.")                                                    \
    X(CommandFailed, 13, "Ошибка выполнения команды.")                                            \
    X(SendFailed, 14, "Ошибка передачи.")                                                         \
    X(ReceiveFailed, 15, "Ошибка приема.")                                                        \
    X(BadChecksum, 16, "Неверная контрольная сумма.")                                             \
    X(BadAnswer, 17, "Неверный ответ системы.")                                                   \
    X(BadFrameLength, 18, "Неверная длина принятого кадра.")                                      \
    X(NotConfigured, 19, "Система не сконфигурирована.")                                          \
    X(BadController, 20, "Неверный номер контроллера.")                                           \
    X(NoAnswer, 21, "Нет ответа от Контроллера.")                                                 \
    X(ServerError, 22, "Внутренняя ошибка сервера.")                                              \
    X(BadCard, 23, "Указан неверный номер карты (несистемная карта).")                            \
    X(NoEvents, 24, "Нет событий в журнале регистрации.")                                         \
    X(NoLink, 26, "Не установлена связь с сервером системы.")                                     \
    X(BadEventDate, 27, "Неверная дата (время) в записи журнала событий")                         \
    X(ReaderFault, 28, "Контрольный считыватель сообщает: Ошибка считывателя.")                   \
    X(ReaderPollTimeout, 29, "Контрольный считыватель сообщает: Не выдержан тайм-аут опроса от "  \
                             "PC.")                                                               \
    X(ReaderChecksum, 30, "Контрольный считыватель сообщает: Неверная контрольная сумма.")        \
    X(ReaderOverflow, 31, "Контрольный считыватель сообщает: Переполнение входного буфера.")      \
    X(NoCard, 32, "Контрольный считыватель сообщает: Карта не предъявлена.")                      \
    X(Cancelled, 33, "Выполнение команды прервано.")                                              \
    X(NoConverter, 34, "Конвертер RS232->RS485 не обнаружен. Возможно не включен.")               \
    X(Busy, 35, "Идёт обмен данными с контроллерами. Дождитесь его окончания.")                   \
    X(OldDriver, 50, "Вы имеете устаревшую версию драйвера\r\nОбратитесь к разработчикам за "     \
                     "обновлением драйвера")
// clang-format on

namespace DriverResult {

// Each X(name, code, text) becomes name = code. The numbers are written out, so the gaps stay
// gaps: there is no 25, and nothing lies between 35 and 50.
enum Code : int {
#define ACS_DRIVER_RESULT_CODE(name, code, text) name = code,
    ACS_DRIVER_RESULTS(ACS_DRIVER_RESULT_CODE)
#undef ACS_DRIVER_RESULT_CODE
};

// Pairs a code with the text the operator reads for it. The text points at the string literal in
// the list, so it lives as long as the program.
struct Entry
{
    Code code;
    const char* text; // UTF-8
};

// The entries follow the list's order, so an entry cannot be found by using its code as an index.
// NoLink, code 26, sits at index 25, and OldDriver, code 50, sits at index 35. A lookup has to
// compare the code field.
inline constexpr Entry Texts[] = {
#define ACS_DRIVER_RESULT_ENTRY(name, code, text) {name, text},
    ACS_DRIVER_RESULTS(ACS_DRIVER_RESULT_ENTRY)
#undef ACS_DRIVER_RESULT_ENTRY
};

// Two names on one code would leave the code one of the two texts.
constexpr bool codesAreUnique()
{
    // Compares each entry with every other entry, skipping an entry's comparison with itself by
    // address. The cost grows with the square of the list's length, but the static_assert forces
    // this to run at compile time.
    for (const Entry& a : Texts)
        for (const Entry& b : Texts)
            if (&a != &b && a.code == b.code)
                return false;
    return true;
}
// Two names with one number would also make the enum ambiguous when it is read back, so the build
// fails here.
static_assert(codesAreUnique(), "two driver results share a code");

// The state a poll gives for a command that has not finished yet: no result, so no text.
constexpr int Running = -1;

} // namespace DriverResult
