<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL">
<context>
    <name>AnnotationToolbar</name>
    <message>
        <source>Annotation</source>
        <translation>Adnotacja</translation>
    </message>
    <message>
        <source>Draw On Screen</source>
        <translation>Rysuj na ekranie</translation>
    </message>
    <message>
        <source>Draw On White Board</source>
        <translation>Rysuj na białej tablicy</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Wyczyść wszystko</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Usuń</translation>
    </message>
    <message>
        <source>Set Pen Color</source>
        <translation>Ustaw kolor pióra</translation>
    </message>
    <message>
        <source>Add Text</source>
        <translation>Dodaj tekst</translation>
    </message>
    <message>
        <source>Draw Freehand</source>
        <translation>Rysuj odręcznie</translation>
    </message>
    <message>
        <source>Draw Straight Lines</source>
        <translation>Rysuj linie proste</translation>
    </message>
    <message>
        <source>Draw Pointing Arrow</source>
        <translation>Rysuj strzałkę</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Zakreśl</translation>
    </message>
    <message>
        <source>Draw Ellipse/Circle</source>
        <translation>Rysuj elipsę/okrąg</translation>
    </message>
    <message>
        <source>Draw Rectangle/Square</source>
        <translation>Rysuj prostokąt/kwadrat</translation>
    </message>
    <message>
        <source>Save Annotation</source>
        <translation>Zapisz adnotację</translation>
    </message>
    <message>
        <source>Load Annotation</source>
        <translation>Wczytaj adnotację</translation>
    </message>
    <message>
        <source>The annotation could not be saved to %1: %2</source>
        <translation>Nie udało się zapisać adnotacji do %1: %2</translation>
    </message>
    <message>
        <source>saveBgButtonMenu</source>
        <translation>saveBgButtonMenu</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Zapisz jako</translation>
    </message>
    <message>
        <source>Set Working Directory</source>
        <translation>Ustaw katalog roboczy</translation>
    </message>
    <message>
        <source>Set Filename Prefix</source>
        <translation>Ustaw przedrostek nazwy pliku</translation>
    </message>
    <message>
        <source>Save Annotation To File</source>
        <translation>Zapisz adnotację do pliku</translation>
    </message>
    <message>
        <source>Choose Working Directory</source>
        <translation>Wybierz katalog roboczy</translation>
    </message>
    <message>
        <source>Enter File Prefix</source>
        <translation>Podaj przedrostek pliku</translation>
    </message>
    <message>
        <source>Text:</source>
        <translation>Tekst:</translation>
    </message>
    <message>
        <source>Load Annotation From File</source>
        <translation>Wczytaj adnotację z pliku</translation>
    </message>
    <message>
        <source>Images: *.png *.gif *.jpg *.jpeg *.bmp</source>
        <translation>Obrazy: *.png *.gif *.jpg *.jpeg *.bmp</translation>
    </message>
    <message>
        <source>Working Directory</source>
        <translation>Katalog roboczy</translation>
    </message>
    <message>
        <source>Pen Width</source>
        <translation>Grubość pióra</translation>
    </message>
    <message>
        <source>The annotation could not be saved: no picture of the screen could be had on this desktop.</source>
        <translation>Nie można zapisać adnotacji: na tym pulpicie nie można uzyskać obrazu ekranu.</translation>
    </message>
    <message>
        <source>Annotation Tools</source>
        <translation>Narzędzia adnotacji</translation>
    </message>
</context>
<context>
    <name>CAccountInfo</name>
    <message>
        <source>Not Validated</source>
        <translation>Niezweryfikowane</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Gospodarz</translation>
    </message>
    <message>
        <source>Guest</source>
        <translation>Gość</translation>
    </message>
    <message>
        <source>, %1 Seats</source>
        <translation>, miejsca: %1</translation>
    </message>
    <message>
        <source>, Zorbeth Employee</source>
        <translation>, pracownik Zorbeth</translation>
    </message>
    <message>
        <source>, VoIP</source>
        <translation>, VoIP</translation>
    </message>
    <message>
        <source>, %1 Queues</source>
        <translation>, kolejki: %1</translation>
    </message>
</context>
<context>
    <name>CapturePortal</name>
    <message>
        <source>This Wayland desktop offers no screen sharing portal, so your screen cannot be shared.</source>
        <translation>Ten pulpit Wayland nie udostępnia portalu udostępniania ekranu, więc nie można udostępnić ekranu.</translation>
    </message>
    <message>
        <source>The desktop did not allow sharing your screen. Presenting has stopped.</source>
        <translation>Pulpit nie zezwolił na udostępnienie ekranu. Prezentacja została zatrzymana.</translation>
    </message>
    <message>
        <source>The desktop could not share your screen. Presenting has stopped.</source>
        <translation>Pulpit nie mógł udostępnić ekranu. Prezentacja została zatrzymana.</translation>
    </message>
    <message>
        <source>The desktop stopped sharing your screen. Presenting has stopped.</source>
        <translation>Pulpit przestał udostępniać ekran. Prezentacja została zatrzymana.</translation>
    </message>
    <message>
        <source>The desktop began sharing your screen but sent no picture that could be shown. Presenting has stopped.</source>
        <translation>Pulpit zaczął udostępniać ekran, ale nie przesłał obrazu, który dałoby się pokazać. Prezentacja została zatrzymana.</translation>
    </message>
    <message>
        <source>Sharing the monitor %1 (%2 at %3).</source>
        <translation>Udostępniany jest monitor %1 (%2 w położeniu %3).</translation>
    </message>
    <message>
        <source>Sharing the monitor %1.</source>
        <translation>Udostępniany jest monitor %1.</translation>
    </message>
    <message>
        <source>Sharing the monitor at %1 (%2).</source>
        <translation>Udostępniany jest monitor w położeniu %1 (%2).</translation>
    </message>
    <message>
        <source>Sharing the monitor the desktop chose (%1).</source>
        <translation>Udostępniany jest monitor wybrany przez pulpit (%1).</translation>
    </message>
    <message>
        <source>Sharing the monitor the desktop chose.</source>
        <translation>Udostępniany jest monitor wybrany przez pulpit.</translation>
    </message>
</context>
<context>
    <name>ChatDockWidget</name>
    <message>
        <source>Text Chat</source>
        <translation>Czat tekstowy</translation>
    </message>
    <message>
        <source>Public Chat</source>
        <translation>Czat publiczny</translation>
    </message>
    <message>
        <source>All Moderators</source>
        <translation>Wszyscy moderatorzy</translation>
    </message>
    <message>
        <source>Chat Not Allowed</source>
        <translation>Czat niedozwolony</translation>
    </message>
    <message>
        <source>Enter Chat Here</source>
        <translation>Wpisz tutaj wiadomość</translation>
    </message>
    <message>
        <source>Private Chat to &apos;%1&apos;</source>
        <translation>Czat prywatny z „%1”</translation>
    </message>
    <message>
        <source>Early Chat</source>
        <translation>Wcześniejszy czat</translation>
    </message>
    <message>
        <source>emoticons %1</source>
        <translation>emotikony %1</translation>
    </message>
    <message>
        <source>enabled</source>
        <translation>włączone</translation>
    </message>
    <message>
        <source>disabled</source>
        <translation>wyłączone</translation>
    </message>
    <message>
        <source>Chat from unknown removed</source>
        <translation>Usunięto czat od nieznanego nadawcy</translation>
    </message>
    <message>
        <source>Privately to %1</source>
        <translation>Prywatnie do %1</translation>
    </message>
    <message>
        <source>%1 (publicly)</source>
        <translation>%1 (publicznie)</translation>
    </message>
</context>
<context>
    <name>ColorPickerDropdown</name>
    <message>
        <source>Blue</source>
        <translation>Niebieski</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Czerwony</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Żółty</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Zielony</translation>
    </message>
    <message>
        <source>Dark Blue</source>
        <translation>Ciemnoniebieski</translation>
    </message>
    <message>
        <source>Turquoise</source>
        <translation>Turkusowy</translation>
    </message>
    <message>
        <source>Teal</source>
        <translation>Morski</translation>
    </message>
    <message>
        <source>Pink</source>
        <translation>Różowy</translation>
    </message>
    <message>
        <source>Dark Green</source>
        <translation>Ciemnozielony</translation>
    </message>
    <message>
        <source>Dark Red</source>
        <translation>Ciemnoczerwony</translation>
    </message>
    <message>
        <source>Dark Yellow</source>
        <translation>Ciemnożółty</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Szary</translation>
    </message>
    <message>
        <source>Light Gray</source>
        <translation>Jasnoszary</translation>
    </message>
    <message>
        <source>Violet</source>
        <translation>Fioletowy</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Czarny</translation>
    </message>
</context>
<context>
    <name>DialogAbout</name>
    <message>
        <source>Packet Capture</source>
        <translation>Przechwytywanie pakietów</translation>
    </message>
    <message>
        <source>Account Details</source>
        <translation>Szczegóły konta</translation>
    </message>
    <message>
        <source>    Packet Capture Options    </source>
        <translation>    Opcje przechwytywania pakietów    </translation>
    </message>
    <message>
        <source>Detect Packet Capture Driver</source>
        <translation>Wykryj sterownik przechwytywania pakietów</translation>
    </message>
    <message>
        <source>Start Capture</source>
        <translation>Rozpocznij przechwytywanie</translation>
    </message>
    <message>
        <source>Stop Capture</source>
        <translation>Zatrzymaj przechwytywanie</translation>
    </message>
    <message>
        <source>Send Capture to Support Team</source>
        <translation>Wyślij przechwycone pakiety do zespołu wsparcia</translation>
    </message>
    <message>
        <source>Packets Captured</source>
        <translation>Przechwycone pakiety</translation>
    </message>
    <message>
        <source>Capture files stay in the data folder until you delete them.</source>
        <translation>Pliki przechwytywania pozostają w folderze danych, dopóki ich nie usuniesz.</translation>
    </message>
    <message>
        <source>Hide Dialog</source>
        <translation>Ukryj okno</translation>
    </message>
    <message>
        <source>Get more details</source>
        <translation>Więcej informacji</translation>
    </message>
    <message>
        <source>%1 version %2 (%3 %4)</source>
        <translation>%1 wersja %2 (%3 %4)</translation>
    </message>
    <message>
        <source>Please click on &quot;Get more details&quot; for instruction on how to install the required Packet Capture Driver</source>
        <translation>Kliknij „Więcej informacji”, aby dowiedzieć się, jak zainstalować wymagany sterownik przechwytywania pakietów</translation>
    </message>
    <message>
        <source>Uploading %1</source>
        <translation>Wysyłanie %1</translation>
    </message>
    <message>
        <source>The packet capture could not start: %1</source>
        <translation>Nie udało się rozpocząć przechwytywania pakietów: %1</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Wyślij</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Usuń</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Zachowaj</translation>
    </message>
    <message numerus="yes">
        <source>%n %1 Crash Report(s) found on your system.
Press &apos;%2&apos; to upload reports to Zorbeth, or press &apos;%3&apos; to delete the reports.</source>
        <translation>
            <numerusform>Znaleziono w systemie %n raport o awarii programu %1.
Naciśnij „%2”, aby wysłać raporty do Zorbeth, lub „%3”, aby je usunąć.</numerusform>
            <numerusform>Znaleziono w systemie %n raporty o awariach programu %1.
Naciśnij „%2”, aby wysłać raporty do Zorbeth, lub „%3”, aby je usunąć.</numerusform>
            <numerusform>Znaleziono w systemie %n raportów o awariach programu %1.
Naciśnij „%2”, aby wysłać raporty do Zorbeth, lub „%3”, aby je usunąć.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DialogBeGuestClass</name>
    <message>
        <source>Join a Session</source>
        <translation>Dołącz do sesji</translation>
    </message>
    <message>
        <source>Access Code</source>
        <translation>Kod dostępu</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
</context>
<context>
    <name>DialogFiles</name>
    <message>
        <source>Date</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nazwa</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Opis</translation>
    </message>
    <message>
        <source>Uploaded By</source>
        <translation>Przesłane przez</translation>
    </message>
    <message>
        <source>EMail</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Filename</source>
        <translation>Nazwa pliku</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Rozmiar pliku</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Przywróć</translation>
    </message>
    <message>
        <source>Restore Selected Files from Archive</source>
        <translation>Przywróć zaznaczone pliki z archiwum</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archiwizuj</translation>
    </message>
    <message>
        <source>Archive Selected Files</source>
        <translation>Archiwizuj zaznaczone pliki</translation>
    </message>
    <message>
        <source>&apos;From Date&apos; must be before or same as &apos;To Date&apos;</source>
        <translation>„Od dnia” musi być wcześniejsza lub równa „Do dnia”</translation>
    </message>
    <message>
        <source>it did not answer</source>
        <translation>nie odpowiedział</translation>
    </message>
    <message>
        <source>The list of files could not be read from the service: %1</source>
        <translation>Nie udało się odczytać listy plików z serwisu: %1</translation>
    </message>
    <message>
        <source>The service did not delete the selected files: %1</source>
        <translation>Serwis nie usunął zaznaczonych plików: %1</translation>
    </message>
    <message>
        <source>The service did not restore the selected files: %1</source>
        <translation>Serwis nie przywrócił zaznaczonych plików: %1</translation>
    </message>
    <message>
        <source>The service did not archive the selected files: %1</source>
        <translation>Serwis nie zarchiwizował zaznaczonych plików: %1</translation>
    </message>
    <message>
        <source>The service did not accept the changes to &apos;%1&apos; (%2); the previous name and description are shown again.</source>
        <translation>Serwis nie przyjął zmian w „%1” (%2); ponownie wyświetlono poprzednią nazwę i opis.</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Otwórz plik</translation>
    </message>
    <message>
        <source>Uploading %1</source>
        <translation>Wysyłanie %1</translation>
    </message>
    <message>
        <source>No files currently selected.</source>
        <translation>Nie zaznaczono żadnych plików.</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Zapisz plik</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Wszystkie pliki (*)</translation>
    </message>
    <message>
        <source>This file name cannot be used.</source>
        <translation>Tej nazwy pliku nie można użyć.</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 już istnieje.
Czy chcesz go zastąpić?</translation>
    </message>
    <message>
        <source>Downloading %1</source>
        <translation>Pobieranie %1</translation>
    </message>
    <message numerus="yes">
        <source>Restore %n selected files?</source>
        <translation>
            <numerusform>Przywrócić %n zaznaczony plik?</numerusform>
            <numerusform>Przywrócić %n zaznaczone pliki?</numerusform>
            <numerusform>Przywrócić %n zaznaczonych plików?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Archive %n selected files?</source>
        <translation>
            <numerusform>Zarchiwizować %n zaznaczony plik?</numerusform>
            <numerusform>Zarchiwizować %n zaznaczone pliki?</numerusform>
            <numerusform>Zarchiwizować %n zaznaczonych plików?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>DELETE %n Selected File(s)?</source>
        <translation>
            <numerusform>USUNĄĆ %n zaznaczony plik?</numerusform>
            <numerusform>USUNĄĆ %n zaznaczone pliki?</numerusform>
            <numerusform>USUNĄĆ %n zaznaczonych plików?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DialogFilesClass</name>
    <message>
        <source>File Manager</source>
        <translation>Menedżer plików</translation>
    </message>
    <message>
        <source>    Search Criteria    </source>
        <translation>    Kryteria wyszukiwania    </translation>
    </message>
    <message>
        <source>File Location</source>
        <translation>Lokalizacja plików</translation>
    </message>
    <message>
        <source>Current Files</source>
        <translation>Bieżące pliki</translation>
    </message>
    <message>
        <source>All Files (Current and Archived Files)</source>
        <translation>Wszystkie pliki (bieżące i zarchiwizowane)</translation>
    </message>
    <message>
        <source>Archived Files</source>
        <translation>Zarchiwizowane pliki</translation>
    </message>
    <message>
        <source>From Date</source>
        <translation>Od dnia</translation>
    </message>
    <message>
        <source>To Date</source>
        <translation>Do dnia</translation>
    </message>
    <message>
        <source>Use Date Range</source>
        <translation>Użyj zakresu dat</translation>
    </message>
    <message>
        <source>Search Now</source>
        <translation>Szukaj teraz</translation>
    </message>
    <message>
        <source>File Search Results</source>
        <translation>Wyniki wyszukiwania plików</translation>
    </message>
    <message>
        <source>Auto Archive on Download</source>
        <translation>Archiwizuj automatycznie po pobraniu</translation>
    </message>
    <message>
        <source>Disable Delete</source>
        <translation>Wyłącz usuwanie</translation>
    </message>
    <message>
        <source>Search Criteria Changed. Click &quot;Search Now&quot;</source>
        <translation>Zmieniono kryteria wyszukiwania. Kliknij „Szukaj teraz”</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Pobierz</translation>
    </message>
    <message>
        <source>Download Selected Files</source>
        <translation>Pobierz zaznaczone pliki</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archiwizuj</translation>
    </message>
    <message>
        <source>Archive Selected Files</source>
        <translation>Archiwizuj zaznaczone pliki</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Usuń</translation>
    </message>
    <message>
        <source>Delete Selected Files</source>
        <translation>Usuń zaznaczone pliki</translation>
    </message>
    <message>
        <source>Upload...</source>
        <translation>Wyślij...</translation>
    </message>
    <message>
        <source>Select File to Upload...</source>
        <translation>Wybierz plik do wysłania...</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Odśwież</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zamknij</translation>
    </message>
</context>
<context>
    <name>DialogGuestPrompt</name>
    <message>
        <source>Join a Session</source>
        <translation>Dołącz do sesji</translation>
    </message>
    <message>
        <source>Please Provide the Session Information:</source>
        <translation>Podaj informacje o sesji:</translation>
    </message>
    <message>
        <source>(Add Shortcut to Desktop)</source>
        <translation>(Dodaj skrót na pulpicie)</translation>
    </message>
    <message>
        <source>Access Code</source>
        <translation>Kod dostępu</translation>
    </message>
    <message>
        <source>Show My Name As</source>
        <translation>Pokaż moją nazwę jako</translation>
    </message>
    <message>
        <source>EMail Address</source>
        <translation>Adres e-mail</translation>
    </message>
    <message>
        <source>Frequent Guest</source>
        <translation>Stały gość</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
</context>
<context>
    <name>DialogInfo</name>
    <message>
        <source>Call Information</source>
        <translation>Informacje o połączeniu</translation>
    </message>
    <message>
        <source>Meeting Title</source>
        <translation>Tytuł spotkania</translation>
    </message>
    <message>
        <source>Access Code and PIN</source>
        <translation>Kod dostępu i PIN</translation>
    </message>
    <message>
        <source>Copy Access Code to Clipboard</source>
        <translation>Kopiuj kod dostępu do schowka</translation>
    </message>
    <message>
        <source>Teleconference Options</source>
        <translation>Opcje telekonferencji</translation>
    </message>
    <message>
        <source>  1) Dial Primary Number with Telephone</source>
        <translation>  1) Zadzwoń z telefonu na numer główny</translation>
    </message>
    <message>
        <source>  2) Dial Secondary Number with Telephone</source>
        <translation>  2) Zadzwoń z telefonu na numer zapasowy</translation>
    </message>
    <message>
        <source>  3) Connect with KN4</source>
        <translation>  3) Połącz przez KN4</translation>
    </message>
    <message>
        <source>Connect with KN4 Now*</source>
        <translation>Połącz teraz przez KN4*</translation>
    </message>
    <message>
        <source>* No additional charges apply.</source>
        <translation>* Bez dodatkowych opłat.</translation>
    </message>
    <message>
        <source>Access Code was copied to the clipboard.</source>
        <translation>Kod dostępu skopiowano do schowka.</translation>
    </message>
</context>
<context>
    <name>DialogRecord</name>
    <message>
        <source>You must be connected to a call first to record it</source>
        <translation>Aby nagrywać, musisz najpierw połączyć się z rozmową</translation>
    </message>
    <message>
        <source>You can not alter this recording</source>
        <translation>Nie możesz zmienić tego nagrania</translation>
    </message>
    <message>
        <source>Recording of &quot;%1&quot; (%2)</source>
        <translation>Nagranie „%1” (%2)</translation>
    </message>
    <message>
        <source>Could not start Recording</source>
        <translation>Nie udało się rozpocząć nagrywania</translation>
    </message>
    <message>
        <source>Stopping Recording</source>
        <translation>Zatrzymywanie nagrywania</translation>
    </message>
    <message>
        <source>Could not stop Recording</source>
        <translation>Nie udało się zatrzymać nagrywania</translation>
    </message>
    <message>
        <source>Stop Recording</source>
        <translation>Zatrzymaj nagrywanie</translation>
    </message>
    <message>
        <source>Can Not Start Recording</source>
        <translation>Nie można rozpocząć nagrywania</translation>
    </message>
    <message>
        <source>Can Not Record a Recording</source>
        <translation>Nie można nagrywać nagrania</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Rozłączono</translation>
    </message>
    <message>
        <source>Can Not Stop Recording</source>
        <translation>Nie można zatrzymać nagrywania</translation>
    </message>
    <message>
        <source>Start Recording</source>
        <translation>Rozpocznij nagrywanie</translation>
    </message>
    <message>
        <source>Not Recording</source>
        <translation>Brak nagrywania</translation>
    </message>
    <message>
        <source>Recording &apos;%1&apos;: %2</source>
        <translation>Nagranie „%1”: %2</translation>
    </message>
    <message>
        <source>Recording In Progress</source>
        <translation>Trwa nagrywanie</translation>
    </message>
    <message>
        <source>Are you sure you want to delete recording
%1?</source>
        <translation>Czy na pewno chcesz usunąć nagranie
%1?</translation>
    </message>
    <message>
        <source>Please select or enter Recording to play first</source>
        <translation>Najpierw wybierz lub wpisz nagranie do odtworzenia</translation>
    </message>
    <message>
        <source>You may not play this recording while already in a session.</source>
        <translation>Nie możesz odtwarzać tego nagrania, będąc już w sesji.</translation>
    </message>
    <message>
        <source>Playback of %1 into %2 starting...</source>
        <translation>Rozpoczynanie odtwarzania %1 w %2...</translation>
    </message>
    <message>
        <source>Could not start Playing %1 into Session %2</source>
        <translation>Nie udało się rozpocząć odtwarzania %1 w sesji %2</translation>
    </message>
    <message>
        <source>Playback of %1 starting...</source>
        <translation>Rozpoczynanie odtwarzania %1...</translation>
    </message>
    <message>
        <source>Could not start Playing %1</source>
        <translation>Nie udało się rozpocząć odtwarzania %1</translation>
    </message>
    <message>
        <source>Playback of %1 stopping...</source>
        <translation>Zatrzymywanie odtwarzania %1...</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>Odtwarzanie</translation>
    </message>
    <message>
        <source>Not Playing</source>
        <translation>Brak odtwarzania</translation>
    </message>
    <message>
        <source>Pause Play</source>
        <translation>Wstrzymaj odtwarzanie</translation>
    </message>
    <message>
        <source>Start Play</source>
        <translation>Rozpocznij odtwarzanie</translation>
    </message>
    <message>
        <source>Playback Stopped</source>
        <translation>Odtwarzanie zatrzymane</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Zatrzymano</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Wstrzymano</translation>
    </message>
    <message>
        <source>Resume Play</source>
        <translation>Wznów odtwarzanie</translation>
    </message>
    <message>
        <source>Playback Position</source>
        <translation>Pozycja odtwarzania</translation>
    </message>
</context>
<context>
    <name>DialogRecordClass</name>
    <message>
        <source>Recorder</source>
        <translation>Rejestrator</translation>
    </message>
    <message>
        <source>Goto Beginning</source>
        <translation>Przejdź na początek</translation>
    </message>
    <message>
        <source>Last Section</source>
        <translation>Poprzedni fragment</translation>
    </message>
    <message>
        <source>Rewind</source>
        <translation>Przewiń do tyłu</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Nagrywaj</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Odtwórz</translation>
    </message>
    <message>
        <source>Stop Playback</source>
        <translation>Zatrzymaj odtwarzanie</translation>
    </message>
    <message>
        <source>Fast Forward</source>
        <translation>Przewiń do przodu</translation>
    </message>
    <message>
        <source>Next Section</source>
        <translation>Następny fragment</translation>
    </message>
    <message>
        <source>Goto End</source>
        <translation>Przejdź na koniec</translation>
    </message>
    <message>
        <source>Manage Online</source>
        <translation>Zarządzaj online</translation>
    </message>
    <message>
        <source>Show More</source>
        <translation>Pokaż więcej</translation>
    </message>
    <message>
        <source>Refresh List</source>
        <translation>Odśwież listę</translation>
    </message>
    <message>
        <source>Playback Progress</source>
        <translation>Postęp odtwarzania</translation>
    </message>
    <message>
        <source>Recorded Sessions</source>
        <translation>Nagrane sesje</translation>
    </message>
    <message>
        <source>Recording and Playback Status</source>
        <translation>Stan nagrywania i odtwarzania</translation>
    </message>
    <message>
        <source>Recording Name</source>
        <translation>Nazwa nagrania</translation>
    </message>
</context>
<context>
    <name>DialogRecordInfoClass</name>
    <message>
        <source>Recording Info</source>
        <translation>Informacje o nagraniu</translation>
    </message>
    <message>
        <source>&amp;Name</source>
        <translation>&amp;Nazwa</translation>
    </message>
    <message>
        <source>&amp;Description</source>
        <translation>&amp;Opis</translation>
    </message>
    <message>
        <source>Hide Dialog while Recording</source>
        <translation>Ukryj okno podczas nagrywania</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Zapisz</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
</context>
<context>
    <name>DialogShortcutClass</name>
    <message>
        <source>Create User Shortcut</source>
        <translation>Utwórz skrót użytkownika</translation>
    </message>
    <message>
        <source>Shortcut Name</source>
        <translation>Nazwa skrótu</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zamknij</translation>
    </message>
    <message>
        <source>Create Shortcut</source>
        <translation>Utwórz skrót</translation>
    </message>
</context>
<context>
    <name>DialogSupport</name>
    <message>
        <source>Support</source>
        <translation>Wsparcie</translation>
    </message>
    <message>
        <source>Account Details</source>
        <translation>Szczegóły konta</translation>
    </message>
    <message>
        <source>Provide Feedback On Your Experience or Request Email Support</source>
        <translation>Podziel się opinią lub poproś o wsparcie przez e-mail</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Temat</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Szczegóły</translation>
    </message>
    <message>
        <source>My Email</source>
        <translation>Mój e-mail</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>Wyślij</translation>
    </message>
    <message>
        <source>Our support team answers every request by e-mail.</source>
        <translation>Nasz zespół wsparcia odpowiada na każde zgłoszenie e-mailem.</translation>
    </message>
    <message>
        <source>Open Packet Capture Dialog</source>
        <translation>Otwórz okno przechwytywania pakietów</translation>
    </message>
    <message>
        <source>Hide Dialog</source>
        <translation>Ukryj okno</translation>
    </message>
    <message>
        <source>%1 version %2 (%3 %4)</source>
        <translation>%1 wersja %2 (%3 %4)</translation>
    </message>
    <message>
        <source>Please respond to me by email.</source>
        <translation>Proszę o odpowiedź e-mailem.</translation>
    </message>
    <message>
        <source>Error submitting request.  Please try again</source>
        <translation>Błąd podczas wysyłania zgłoszenia. Spróbuj ponownie</translation>
    </message>
    <message>
        <source>Request Type</source>
        <translation>Rodzaj zgłoszenia</translation>
    </message>
</context>
<context>
    <name>DialogTransfer</name>
    <message>
        <source>Transfer Call</source>
        <translation>Przekaż połączenie</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Numer</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
</context>
<context>
    <name>DialogVoipTuner</name>
    <message>
        <source>No test running</source>
        <translation>Żaden test nie jest uruchomiony</translation>
    </message>
    <message>
        <source>Not Tested</source>
        <translation>Nie testowano</translation>
    </message>
    <message>
        <source>Testing...</source>
        <translation>Testowanie...</translation>
    </message>
    <message>
        <source>Do you hear audio from the correct device?</source>
        <translation>Czy słyszysz dźwięk z właściwego urządzenia?</translation>
    </message>
    <message>
        <source>Playing audio using &quot;%1&quot;</source>
        <translation>Odtwarzanie dźwięku przez „%1”</translation>
    </message>
    <message>
        <source>PASSED</source>
        <translation>ZALICZONO</translation>
    </message>
    <message>
        <source>Do you still hear audio?</source>
        <translation>Czy nadal słyszysz dźwięk?</translation>
    </message>
    <message>
        <source>Playing audio from the server.</source>
        <translation>Odtwarzanie dźwięku z serwera.</translation>
    </message>
    <message>
        <source>Do you hear your voice when you speak?</source>
        <translation>Czy słyszysz swój głos, gdy mówisz?</translation>
    </message>
    <message>
        <source>Speak into your microphone. Testing &quot;%1&quot;</source>
        <translation>Mów do mikrofonu. Testowanie „%1”</translation>
    </message>
    <message>
        <source>Congratulations!  Your successfully configured your audio settings.

You can close the tuner window now.</source>
        <translation>Gratulacje! Ustawienia dźwięku zostały skonfigurowane.

Możesz teraz zamknąć okno testu.</translation>
    </message>
    <message>
        <source>No speaker devices found!</source>
        <translation>Nie znaleziono głośników!</translation>
    </message>
    <message>
        <source>Please turn up your volume and try again.</source>
        <translation>Zwiększ głośność i spróbuj ponownie.</translation>
    </message>
    <message>
        <source>Could Not Connect to The VoIP Server</source>
        <translation>Nie można połączyć się z serwerem VoIP</translation>
    </message>
    <message>
        <source>No microphone devices found!</source>
        <translation>Nie znaleziono mikrofonów!</translation>
    </message>
    <message>
        <source>No sound settings program was found. Install pavucontrol or GNOME Settings to adjust your speakers and microphone.</source>
        <translation>Nie znaleziono programu ustawień dźwięku. Zainstaluj pavucontrol lub Ustawienia GNOME, aby dostosować głośniki i mikrofon.</translation>
    </message>
    <message>
        <source>Enabling Direct Sound...</source>
        <translation>Włączanie Direct Sound...</translation>
    </message>
    <message>
        <source>Disabling Direct Sound...</source>
        <translation>Wyłączanie Direct Sound...</translation>
    </message>
</context>
<context>
    <name>DialogVoipTunerClass</name>
    <message>
        <source>Audio Tuning Wizard</source>
        <translation>Kreator dostrajania dźwięku</translation>
    </message>
    <message>
        <source>Before starting the test, please make sure that your microphone and speakers are connected and the volume settings are at a comfortable level.</source>
        <translation>Przed rozpoczęciem testu upewnij się, że mikrofon i głośniki są podłączone, a głośność jest ustawiona na wygodnym poziomie.</translation>
    </message>
    <message>
        <source>Audio Control Panel</source>
        <translation>Panel sterowania dźwiękiem</translation>
    </message>
    <message>
        <source>Use Direct Sound</source>
        <translation>Użyj Direct Sound</translation>
    </message>
    <message>
        <source>Start Test</source>
        <translation>Rozpocznij test</translation>
    </message>
    <message>
        <source>Cancel Test</source>
        <translation>Anuluj test</translation>
    </message>
    <message>
        <source>    Test Details    </source>
        <translation>    Szczegóły testu    </translation>
    </message>
    <message>
        <source>No Suggestions</source>
        <translation>Brak sugestii</translation>
    </message>
    <message>
        <source>Speaker Test</source>
        <translation>Test głośników</translation>
    </message>
    <message>
        <source>Not Testing....</source>
        <translation>Nie testowano....</translation>
    </message>
    <message>
        <source>Server Audio Test</source>
        <translation>Test dźwięku z serwera</translation>
    </message>
    <message>
        <source>Not Testing...</source>
        <translation>Nie testowano...</translation>
    </message>
    <message>
        <source>Microphone Test</source>
        <translation>Test mikrofonu</translation>
    </message>
    <message>
        <source>    Question?    </source>
        <translation>    Pytanie?    </translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Pytanie</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Tak</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nie</translation>
    </message>
</context>
<context>
    <name>HotKeyMgr</name>
    <message>
        <source>Show the dial field, or hide the window in front</source>
        <translation>Pokaż pole wybierania numeru albo ukryj okno na wierzchu</translation>
    </message>
    <message>
        <source>Answer a ringing call, or hang up</source>
        <translation>Odbierz dzwoniące połączenie albo rozłącz</translation>
    </message>
    <message>
        <source>Transfer the call, or open the quick access page</source>
        <translation>Przekaż połączenie albo otwórz stronę szybkiego dostępu</translation>
    </message>
    <message>
        <source>Open the sound settings</source>
        <translation>Otwórz ustawienia dźwięku</translation>
    </message>
    <message>
        <source>Take back control of the screen</source>
        <translation>Odzyskaj kontrolę nad ekranem</translation>
    </message>
</context>
<context>
    <name>InComingDialog</name>
    <message>
        <source>InComing Call: </source>
        <translation>Połączenie przychodzące: </translation>
    </message>
    <message>
        <source>from</source>
        <translation>od</translation>
    </message>
    <message>
        <source>caller-id</source>
        <translation>identyfikator rozmówcy</translation>
    </message>
    <message>
        <source>to</source>
        <translation>do</translation>
    </message>
    <message>
        <source>%1 InComing call from &apos;%2&apos;</source>
        <translation>%1 Połączenie przychodzące od „%2”</translation>
    </message>
</context>
<context>
    <name>InComingDialogClass</name>
    <message>
        <source>Answer Incoming Call?</source>
        <translation>Odebrać połączenie przychodzące?</translation>
    </message>
    <message>
        <source>from</source>
        <translation>od</translation>
    </message>
    <message>
        <source>Lookup</source>
        <translation>Wyszukaj</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Odrzuć</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignoruj</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>Odbierz</translation>
    </message>
</context>
<context>
    <name>LogWindow</name>
    <message>
        <source>Uploading logs</source>
        <translation>Wysyłanie dzienników</translation>
    </message>
    <message>
        <source>Uploading screen shot</source>
        <translation>Wysyłanie zrzutu ekranu</translation>
    </message>
</context>
<context>
    <name>LogWindowClass</name>
    <message>
        <source>Log Window</source>
        <translation>Okno dziennika</translation>
    </message>
    <message>
        <source>Detailed Debugging</source>
        <translation>Szczegółowe debugowanie</translation>
    </message>
    <message>
        <source>(Must restart client to take effect; Only enable when instructed to)</source>
        <translation>(Wymaga ponownego uruchomienia programu; włączaj tylko na polecenie wsparcia)</translation>
    </message>
    <message>
        <source>Reset Logs</source>
        <translation>Wyczyść dzienniki</translation>
    </message>
    <message>
        <source>Upload Description</source>
        <translation>Opis przesyłki</translation>
    </message>
    <message>
        <source>Upload Logs to Support Team</source>
        <translation>Wyślij dzienniki do zespołu wsparcia</translation>
    </message>
    <message>
        <source>Upload Screen Shot to Support Team</source>
        <translation>Wyślij zrzut ekranu do zespołu wsparcia</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Dziennik</translation>
    </message>
</context>
<context>
    <name>Options</name>
    <message>
        <source>  v-	Voice disabled for this call&lt;br /&gt;<byte value="xd"/>
  s	Auto-accept Support, remote-control and presentation requests&lt;br /&gt;<byte value="xd"/>
  m	Minimize KN4 on startup&lt;br /&gt;<byte value="xd"/>
  d/d+	Auto-share Desktop if you are the host (keeps setting)&lt;br /&gt;<byte value="xd"/>
  d-	Do not auto-share Desktop (keeps setting)&lt;br /&gt;<byte value="xd"/>
  r	Reconnect on disconnect even if good disconnect</source>
        <translation>  v-	Głos wyłączony w tej rozmowie&lt;br /&gt;<byte value="xd"/>
  s	Automatycznie akceptuj prośby o wsparcie, zdalne sterowanie i prezentację&lt;br /&gt;<byte value="xd"/>
  m	Minimalizuj KN4 przy uruchomieniu&lt;br /&gt;<byte value="xd"/>
  d/d+	Automatycznie udostępniaj pulpit, jeśli jesteś gospodarzem (zachowuje ustawienie)&lt;br /&gt;<byte value="xd"/>
  d-	Nie udostępniaj automatycznie pulpitu (zachowuje ustawienie)&lt;br /&gt;<byte value="xd"/>
  r	Ponownie łącz po rozłączeniu, nawet prawidłowym</translation>
    </message>
</context>
<context>
    <name>Orv</name>
    <message>
        <source>Please respond to me by email.</source>
        <translation>Proszę o odpowiedź e-mailem.</translation>
    </message>
    <message>
        <source>Thank You.  Your submission was successful.</source>
        <translation>Dziękujemy. Zgłoszenie zostało wysłane.</translation>
    </message>
    <message>
        <source>No Data Servers Available</source>
        <translation>Brak dostępnych serwerów danych</translation>
    </message>
    <message>
        <source>Could Not Connect to the Web Server</source>
        <translation>Nie można połączyć się z serwerem WWW</translation>
    </message>
    <message>
        <source>Failed Initial Connectivity Test to Server %1.</source>
        <translation>Nieudany wstępny test łączności z serwerem %1.</translation>
    </message>
    <message>
        <source>Unknown Server Response (%1).  Please try again.</source>
        <translation>Nieznana odpowiedź serwera (%1). Spróbuj ponownie.</translation>
    </message>
    <message>
        <source>Invalid or empty file cannot be uploaded: &apos;%1&apos;</source>
        <translation>Nie można wysłać nieprawidłowego lub pustego pliku: „%1”</translation>
    </message>
</context>
<context>
    <name>ParticipantListDockWidget</name>
    <message>
        <source>KN4 Client</source>
        <translation>Klient KN4</translation>
    </message>
    <message>
        <source>Java Client</source>
        <translation>Klient Java</translation>
    </message>
    <message>
        <source>Java Developer</source>
        <translation>Programista Java</translation>
    </message>
    <message>
        <source>Kestrane Client</source>
        <translation>Klient Kestrane</translation>
    </message>
    <message>
        <source>Phone Call</source>
        <translation>Połączenie telefoniczne</translation>
    </message>
    <message>
        <source>Unknown Client</source>
        <translation>Nieznany klient</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Gospodarz</translation>
    </message>
    <message>
        <source>Moderator</source>
        <translation>Moderator</translation>
    </message>
    <message>
        <source>Not Moderator</source>
        <translation>Nie jest moderatorem</translation>
    </message>
    <message>
        <source>Can Not Moderate</source>
        <translation>Nie może moderować</translation>
    </message>
    <message>
        <source>Controller</source>
        <translation>Sterujący</translation>
    </message>
    <message>
        <source>Can Control</source>
        <translation>Może sterować</translation>
    </message>
    <message>
        <source>Can Not Control</source>
        <translation>Nie może sterować</translation>
    </message>
    <message>
        <source>Presenter %1</source>
        <translation>Prezenter %1</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Wstrzymano</translation>
    </message>
    <message>
        <source>Sharing Desktop</source>
        <translation>Udostępnia pulpit</translation>
    </message>
    <message>
        <source>Sharing Application</source>
        <translation>Udostępnia aplikację</translation>
    </message>
    <message>
        <source>Can Present</source>
        <translation>Może prezentować</translation>
    </message>
    <message>
        <source>Can Not Present</source>
        <translation>Nie może prezentować</translation>
    </message>
    <message>
        <source>RemoteSupport</source>
        <translation>Zdalne wsparcie</translation>
    </message>
    <message>
        <source>Can Text Chat</source>
        <translation>Może pisać na czacie</translation>
    </message>
    <message>
        <source>Can Not Text Chat</source>
        <translation>Nie może pisać na czacie</translation>
    </message>
    <message>
        <source>Can Not Speak</source>
        <translation>Nie może mówić</translation>
    </message>
    <message>
        <source>UnMuted</source>
        <translation>Mikrofon włączony</translation>
    </message>
    <message>
        <source>Hand Raise Accepted</source>
        <translation>Prośba o głos przyjęta</translation>
    </message>
    <message>
        <source>Hand Raised</source>
        <translation>Podniesiona ręka</translation>
    </message>
    <message>
        <source>Muted</source>
        <translation>Wyciszony</translation>
    </message>
    <message>
        <source>Participant List</source>
        <translation>Lista uczestników</translation>
    </message>
    <message>
        <source>at</source>
        <translation>w</translation>
    </message>
    <message>
        <source>in</source>
        <translation>z</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n Total</source>
        <translation>
            <numerusform>%1: łącznie %n</numerusform>
            <numerusform>%1: łącznie %n</numerusform>
            <numerusform>%1: łącznie %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n in Presentation</source>
        <translation>
            <numerusform>%n w prezentacji</numerusform>
            <numerusform>%n w prezentacji</numerusform>
            <numerusform>%n w prezentacji</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n on Voice Bridge</source>
        <translation>
            <numerusform>%n na mostku głosowym</numerusform>
            <numerusform>%n na mostku głosowym</numerusform>
            <numerusform>%n na mostku głosowym</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ParticipantListView</name>
    <message>
        <source>Participant Options</source>
        <translation>Opcje uczestnika</translation>
    </message>
    <message>
        <source>Done Speaking</source>
        <translation>Koniec wypowiedzi</translation>
    </message>
    <message>
        <source>Allow to Speak</source>
        <translation>Pozwól mówić</translation>
    </message>
    <message>
        <source>Close Mic</source>
        <translation>Wyłącz mikrofon</translation>
    </message>
    <message>
        <source>Open Mic</source>
        <translation>Włącz mikrofon</translation>
    </message>
    <message>
        <source>Grant Control</source>
        <translation>Przyznaj sterowanie</translation>
    </message>
    <message>
        <source>Revoke Control</source>
        <translation>Odbierz sterowanie</translation>
    </message>
    <message>
        <source>Stop Presenting</source>
        <translation>Zakończ prezentację</translation>
    </message>
    <message>
        <source>Make Presenter</source>
        <translation>Ustaw jako prezentera</translation>
    </message>
    <message>
        <source>Stop Remote Support</source>
        <translation>Zakończ zdalne wsparcie</translation>
    </message>
    <message>
        <source>Start Remote Support</source>
        <translation>Rozpocznij zdalne wsparcie</translation>
    </message>
    <message>
        <source>Revoke Moderator Rights</source>
        <translation>Odbierz uprawnienia moderatora</translation>
    </message>
    <message>
        <source>Grant Moderator Rights</source>
        <translation>Przyznaj uprawnienia moderatora</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Rozłącz</translation>
    </message>
    <message>
        <source>Sort by Name</source>
        <translation>Sortuj według nazwy</translation>
    </message>
    <message>
        <source>Sort by Role</source>
        <translation>Sortuj według roli</translation>
    </message>
    <message>
        <source>Sort by Arrival</source>
        <translation>Sortuj według kolejności przybycia</translation>
    </message>
</context>
<context>
    <name>ProxyLoginDialogClass</name>
    <message>
        <source>Web Proxy Login</source>
        <translation>Logowanie do serwera proxy WWW</translation>
    </message>
    <message>
        <source>&amp;User name</source>
        <translation>&amp;Nazwa użytkownika</translation>
    </message>
    <message>
        <source>&amp;Password</source>
        <translation>&amp;Hasło</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Zapisz</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <source>The web proxy %1 asks for a user name and password.</source>
        <translation>Serwer proxy %1 prosi o nazwę użytkownika i hasło.</translation>
    </message>
</context>
<context>
    <name>QGuiApplication</name>
    <message>
        <source>QT_LAYOUT_DIRECTION</source>
        <comment>Translate this string to the string &apos;LTR&apos; in left-to-right languages or to &apos;RTL&apos; in right-to-left languages (such as Hebrew and Arabic) to get proper widget layout.</comment>
        <translation>LTR</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Telarix is already running but did not answer. Please try again.</source>
        <translation>Telarix już działa, ale nie odpowiedział. Spróbuj ponownie.</translation>
    </message>
    <message>
        <source>Enter text</source>
        <translation>Wpisz tekst</translation>
    </message>
    <message>
        <source>Unkown Command</source>
        <translation>Nieznane polecenie</translation>
    </message>
    <message>
        <source>Set %1&apos;s opacity</source>
        <translation>Ustaw krycie: %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s z-order</source>
        <translation>Ustaw kolejność warstw: %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s style</source>
        <translation>Ustaw styl: %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s pen</source>
        <translation>Ustaw pióro: %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s brush</source>
        <translation>Ustaw pędzel: %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s text</source>
        <translation>Ustaw tekst: %1</translation>
    </message>
    <message>
        <source>Set slide&apos;s background</source>
        <translation>Ustaw tło slajdu</translation>
    </message>
    <message>
        <source>Set slide&apos;s backgroundStyle</source>
        <translation>Ustaw styl tła slajdu</translation>
    </message>
    <message>
        <source>Set document&apos;s rect</source>
        <translation>Ustaw prostokąt dokumentu</translation>
    </message>
    <message>
        <source>Move %1</source>
        <translation>Przesuń: %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s rect</source>
        <translation>Ustaw prostokąt: %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s line</source>
        <translation>Ustaw linię: %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s polygon</source>
        <translation>Ustaw wielokąt: %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s rotation</source>
        <translation>Ustaw obrót: %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s closed state</source>
        <translation>Ustaw zamknięcie: %1</translation>
    </message>
    <message>
        <source>Mirror %1 horizontally</source>
        <translation>Odbij poziomo: %1</translation>
    </message>
    <message>
        <source>Mirror %1 vertically</source>
        <translation>Odbij pionowo: %1</translation>
    </message>
    <message>
        <source>Add %1</source>
        <translation>Dodaj: %1</translation>
    </message>
    <message>
        <source>Remove %1</source>
        <translation>Usuń: %1</translation>
    </message>
    <message>
        <source>Double click to edit</source>
        <translation>Kliknij dwukrotnie, aby edytować</translation>
    </message>
    <message>
        <source>BpmnItem</source>
        <translation>Element BPMN</translation>
    </message>
    <message>
        <source>EventCircle</source>
        <translation>Zdarzenie</translation>
    </message>
    <message>
        <source>ActivityRect</source>
        <translation>Czynność</translation>
    </message>
    <message>
        <source>GatewayDiamond</source>
        <translation>Bramka</translation>
    </message>
    <message>
        <source>Artefact</source>
        <translation>Artefakt</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Linia</translation>
    </message>
    <message>
        <source>ArrowLine</source>
        <translation>Strzałka</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Elipsa</translation>
    </message>
    <message>
        <source>DocumentItem</source>
        <translation>Element dokumentu</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Obraz</translation>
    </message>
    <message>
        <source>ConnectorShape</source>
        <translation>Łącznik</translation>
    </message>
    <message>
        <source>Brush</source>
        <translation>Pędzel</translation>
    </message>
    <message>
        <source>HighLighter</source>
        <translation>Zakreślacz</translation>
    </message>
    <message>
        <source>Polygon</source>
        <translation>Wielokąt</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Tekst</translation>
    </message>
</context>
<context>
    <name>RecordedDockWidget</name>
    <message>
        <source>Are you sure you want to delete recording %1?</source>
        <translation>Czy na pewno chcesz usunąć nagranie %1?</translation>
    </message>
</context>
<context>
    <name>RecordedTableView</name>
    <message>
        <source>Double-Click to Play the Recording,
 Right-Click for more Options
</source>
        <translation>Kliknij dwukrotnie, aby odtworzyć nagranie,
 kliknij prawym przyciskiem, aby zobaczyć więcej opcji
</translation>
    </message>
    <message>
        <source>Press Enter to Play the Recording,
 Alt-Enter for more Options
</source>
        <translation>Naciśnij Enter, aby odtworzyć nagranie,
 Alt+Enter, aby zobaczyć więcej opcji
</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nazwa</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Opis</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Numer</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Czas trwania</translation>
    </message>
    <message>
        <source>Date Created</source>
        <translation>Data utworzenia</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>nieznany</translation>
    </message>
    <message>
        <source>Play %1 (use VoIP for me)</source>
        <translation>Odtwórz %1 (z VoIP dla mnie)</translation>
    </message>
    <message>
        <source>Play %1 (disable VoIP for me)</source>
        <translation>Odtwórz %1 (bez VoIP dla mnie)</translation>
    </message>
    <message>
        <source>Play %1</source>
        <translation>Odtwórz %1</translation>
    </message>
    <message>
        <source>Rename Recording</source>
        <translation>Zmień nazwę nagrania</translation>
    </message>
    <message>
        <source>Delete Recording</source>
        <translation>Usuń nagranie</translation>
    </message>
    <message>
        <source>Sort by Name</source>
        <translation>Sortuj według nazwy</translation>
    </message>
    <message>
        <source>Sort by Description</source>
        <translation>Sortuj według opisu</translation>
    </message>
    <message>
        <source>Sort by Number</source>
        <translation>Sortuj według numeru</translation>
    </message>
    <message>
        <source>Sort by Duration</source>
        <translation>Sortuj według czasu trwania</translation>
    </message>
    <message>
        <source>Sort by Date Created</source>
        <translation>Sortuj według daty utworzenia</translation>
    </message>
</context>
<context>
    <name>Session</name>
    <message>
        <source>Add</source>
        <translation>Dodaj</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Access Code will be generated by the server.</source>
        <translation>Kod dostępu zostanie wygenerowany przez serwer.</translation>
    </message>
    <message>
        <source>New Session</source>
        <translation>Nowa sesja</translation>
    </message>
    <message>
        <source>Please enter a session name.</source>
        <translation>Podaj nazwę sesji.</translation>
    </message>
    <message>
        <source>Please provide a dial-in number.</source>
        <translation>Podaj numer dostępowy.</translation>
    </message>
    <message>
        <source>Please select &quot;Standard&quot;, &quot;Toll Free&quot; or both to &quot;Allow participants to join by telephone&quot;.</source>
        <translation>Zaznacz „Standardowy”, „Bezpłatny” lub oba przy „Pozwól uczestnikom dołączać przez telefon”.</translation>
    </message>
    <message>
        <source>Please select phone or VoIP access for &quot;Parlevo Teleconferencing Services&quot;.</source>
        <translation>Wybierz dostęp telefoniczny lub VoIP dla „Usługi telekonferencji Parlevo”.</translation>
    </message>
    <message>
        <source>Moderator PIN must be 4 digits long.</source>
        <translation>PIN moderatora musi mieć 4 cyfry.</translation>
    </message>
</context>
<context>
    <name>SessionClass</name>
    <message>
        <source>Session Information</source>
        <translation>Informacje o sesji</translation>
    </message>
    <message>
        <source>Session Name</source>
        <translation>Nazwa sesji</translation>
    </message>
    <message>
        <source>Access Code</source>
        <translation>Kod dostępu</translation>
    </message>
    <message>
        <source>    Guest Options    </source>
        <translation>    Opcje gości    </translation>
    </message>
    <message>
        <source>Allow Guests to See the Participant List</source>
        <translation>Pozwól gościom widzieć listę uczestników</translation>
    </message>
    <message>
        <source>Allow Guests to Send Public Chat to All Participants</source>
        <translation>Pozwól gościom wysyłać wiadomości publiczne do wszystkich uczestników</translation>
    </message>
    <message>
        <source>Allow Guests to Send Private Chat to Other Guests</source>
        <translation>Pozwól gościom wysyłać wiadomości prywatne do innych gości</translation>
    </message>
    <message>
        <source>Note: Guests can Always Send Private Chat to All Moderators</source>
        <translation>Uwaga: goście zawsze mogą wysyłać wiadomości prywatne do wszystkich moderatorów</translation>
    </message>
    <message>
        <source>    Voice Teleconferencing Options    </source>
        <translation>    Opcje telekonferencji głosowej    </translation>
    </message>
    <message>
        <source>No Voice Services</source>
        <translation>Bez usług głosowych</translation>
    </message>
    <message>
        <source>Parlevo Teleconferencing Services</source>
        <translation>Usługi telekonferencji Parlevo</translation>
    </message>
    <message>
        <source>Use My Own Teleconferencing Service</source>
        <translation>Użyj własnej usługi telekonferencji</translation>
    </message>
    <message>
        <source>Allow Participants to Join by Telephone</source>
        <translation>Pozwól uczestnikom dołączać przez telefon</translation>
    </message>
    <message>
        <source>Moderator PIN</source>
        <translation>PIN moderatora</translation>
    </message>
    <message>
        <source>4 Digit Number</source>
        <translation>Liczba 4-cyfrowa</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standardowy</translation>
    </message>
    <message>
        <source>Toll Free</source>
        <translation>Bezpłatny</translation>
    </message>
    <message>
        <source>Allow Participants to Join by Computer-Phone (VoIP)</source>
        <translation>Pozwól uczestnikom dołączać przez telefon komputerowy (VoIP)</translation>
    </message>
    <message>
        <source>Participants will be able to talk using the KN4 program or the Parlevo browser plugin.</source>
        <translation>Uczestnicy będą mogli rozmawiać przez program KN4 lub wtyczkę przeglądarki Parlevo.</translation>
    </message>
    <message>
        <source>Let Guests Know How Many Participants are Present on Entry</source>
        <translation>Informuj gości przy wejściu, ilu uczestników jest obecnych</translation>
    </message>
    <message>
        <source>Mute Guests when they Join</source>
        <translation>Wyciszaj gości przy dołączaniu</translation>
    </message>
    <message>
        <source>Allow Guests to UnMute Themselves</source>
        <translation>Pozwól gościom wyłączać wyciszenie</translation>
    </message>
    <message>
        <source>Silence All Chimes and Notifications</source>
        <translation>Wycisz wszystkie dzwonki i powiadomienia</translation>
    </message>
    <message>
        <source>Disconnect Everyone When the Last Moderator Leaves</source>
        <translation>Rozłącz wszystkich, gdy wyjdzie ostatni moderator</translation>
    </message>
    <message>
        <source>Note: The Session will not Start until a Moderator is Present</source>
        <translation>Uwaga: sesja nie rozpocznie się, dopóki nie będzie obecny moderator</translation>
    </message>
    <message>
        <source>Dial-In Number</source>
        <translation>Numer dostępowy</translation>
    </message>
    <message>
        <source>Guest PIN</source>
        <translation>PIN gościa</translation>
    </message>
</context>
<context>
    <name>SessionListDockWidget</name>
    <message>
        <source>New Session</source>
        <translation>Nowa sesja</translation>
    </message>
    <message>
        <source>Are you sure you want to delete %1?</source>
        <translation>Czy na pewno chcesz usunąć %1?</translation>
    </message>
    <message>
        <source>Please create your first Session.</source>
        <translation>Utwórz swoją pierwszą sesję.</translation>
    </message>
    <message>
        <source>Please finish Account Setup to see your Sessions.</source>
        <translation>Dokończ konfigurację konta, aby zobaczyć swoje sesje.</translation>
    </message>
</context>
<context>
    <name>SessionTableView</name>
    <message>
        <source>Double-Click to Host the Session,
 Right-Click for more Options
</source>
        <translation>Kliknij dwukrotnie, aby poprowadzić sesję,
 kliknij prawym przyciskiem, aby zobaczyć więcej opcji
</translation>
    </message>
    <message>
        <source>Press Enter to Host the Session,
 Alt-Enter for more Options
</source>
        <translation>Naciśnij Enter, aby poprowadzić sesję,
 Alt+Enter, aby zobaczyć więcej opcji
</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nazwa</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Numer</translation>
    </message>
    <message>
        <source>&amp;Host %1 (use VoIP for me)</source>
        <translation>&amp;Poprowadź %1 (z VoIP dla mnie)</translation>
    </message>
    <message>
        <source>Host %1 (disable &amp;VoIP for me)</source>
        <translation>Poprowadź %1 (&amp;bez VoIP dla mnie)</translation>
    </message>
    <message>
        <source>&amp;Host %1</source>
        <translation>&amp;Poprowadź %1</translation>
    </message>
    <message>
        <source>&amp;Edit Details</source>
        <translation>&amp;Edytuj szczegóły</translation>
    </message>
    <message>
        <source>&amp;Invite Others</source>
        <translation>&amp;Zaproś innych</translation>
    </message>
    <message>
        <source>&amp;Delete Session</source>
        <translation>&amp;Usuń sesję</translation>
    </message>
    <message>
        <source>&amp;Join %1</source>
        <translation>&amp;Dołącz do %1</translation>
    </message>
    <message>
        <source>&amp;Sort by Name</source>
        <translation>&amp;Sortuj według nazwy</translation>
    </message>
    <message>
        <source>&amp;Sort by Number</source>
        <translation>&amp;Sortuj według numeru</translation>
    </message>
    <message>
        <source>H&amp;ost a Session</source>
        <translation>&amp;Poprowadź sesję</translation>
    </message>
    <message>
        <source>&amp;Join a Session</source>
        <translation>&amp;Dołącz do sesji</translation>
    </message>
    <message>
        <source>Add &amp;New Session</source>
        <translation>Dodaj &amp;nową sesję</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>Your settings cannot be saved, because this file cannot be written:
%1

Settings you change now are lost when the program ends.</source>
        <translation>Nie można zapisać ustawień, ponieważ nie można zapisać tego pliku:
%1

Zmienione teraz ustawienia zostaną utracone po zamknięciu programu.</translation>
    </message>
    <message>
        <source>No keyring is available on this desktop, so your password is kept in the settings file, which only you can read:
%1</source>
        <translation>Na tym pulpicie nie ma dostępnego pęku kluczy, więc hasło jest przechowywane w pliku ustawień, który możesz odczytać tylko ty:
%1</translation>
    </message>
    <message>
        <source>Access to the keyring was refused, so your password is not saved: Telarix keeps it only until it ends, and you will need to enter it again next time.</source>
        <translation>Odmówiono dostępu do pęku kluczy, więc hasło nie zostało zapisane: Telarix przechowuje je tylko do zakończenia działania i następnym razem trzeba będzie wpisać je ponownie.</translation>
    </message>
    <message>
        <source>The keyring has not taken your password: it does not answer. Telarix keeps the password while it runs; if the keyring still has not taken it when Telarix ends, the password is not saved, and you will need to enter it again next time.</source>
        <translation>Pęk kluczy nie przyjął hasła: nie odpowiada. Telarix przechowuje hasło, dopóki działa; jeśli pęk kluczy nadal go nie przyjmie do zakończenia działania programu Telarix, hasło nie zostanie zapisane i następnym razem trzeba będzie wpisać je ponownie.</translation>
    </message>
</context>
<context>
    <name>Setup</name>
    <message>
        <source>Automatic</source>
        <translation>Automatycznie</translation>
    </message>
    <message>
        <source>Use Plain X11 Capture (XGetImage)</source>
        <translation>Użyj zwykłego przechwytywania X11 (XGetImage)</translation>
    </message>
    <message>
        <source>Do not change the Authentication Server unless directed to by your service provider.</source>
        <translation>Nie zmieniaj serwera uwierzytelniania, chyba że zaleci to dostawca usługi.</translation>
    </message>
    <message>
        <source>Audio Output (%1ms jitter buffer)</source>
        <translation>Wyjście dźwięku (bufor fluktuacji %1 ms)</translation>
    </message>
    <message>
        <source>Could Not Connect to Server</source>
        <translation>Nie można połączyć się z serwerem</translation>
    </message>
    <message>
        <source>This might be blocked by your firewall or content filter</source>
        <translation>Połączenie może być blokowane przez zaporę lub filtr treści</translation>
    </message>
    <message>
        <source>Invalid User Name or Password</source>
        <translation>Nieprawidłowa nazwa użytkownika lub hasło</translation>
    </message>
    <message>
        <source>Invalid Credentials.  Please enter your User Name and Password again.</source>
        <translation>Nieprawidłowe dane logowania. Podaj ponownie nazwę użytkownika i hasło.</translation>
    </message>
    <message>
        <source>  *[Installed: %1 %2] </source>
        <translation>  *[Zainstalowano: %1 %2] </translation>
    </message>
    <message>
        <source>Your login information was validated</source>
        <translation>Dane logowania zostały zweryfikowane</translation>
    </message>
    <message>
        <source>Enabling Direct Sound...</source>
        <translation>Włączanie Direct Sound...</translation>
    </message>
    <message>
        <source>Disabling Direct Sound...</source>
        <translation>Wyłączanie Direct Sound...</translation>
    </message>
    <message>
        <source>Use Direct Sound</source>
        <translation>Użyj Direct Sound</translation>
    </message>
    <message>
        <source>Could Not Connect to the Web Server</source>
        <translation>Nie można połączyć się z serwerem WWW</translation>
    </message>
    <message>
        <source>Your connection was successful</source>
        <translation>Połączenie zakończyło się powodzeniem</translation>
    </message>
    <message>
        <source>Failed Initial Connectivity Test</source>
        <translation>Nieudany wstępny test łączności</translation>
    </message>
    <message>
        <source>You must validate your account first.  Validate now?</source>
        <translation>Najpierw musisz zweryfikować konto. Zweryfikować teraz?</translation>
    </message>
    <message>
        <source>You must test your network settings first.  Test now?</source>
        <translation>Najpierw musisz przetestować ustawienia sieci. Przetestować teraz?</translation>
    </message>
    <message>
        <source>This option allows you to quickly switch between accounts without a password.  <byte value="xd"/>
<byte value="xd"/>
- Do not use on a public computer.  <byte value="xd"/>
- Only use on a private secure computer.  <byte value="xd"/>
- To disable this option, you need to uninstall and reinstall this client software.<byte value="xd"/>
<byte value="xd"/>
Do you want to continue?</source>
        <translation>Ta opcja pozwala szybko przełączać się między kontami bez podawania hasła.  <byte value="xd"/>
<byte value="xd"/>
- Nie używaj jej na komputerze publicznym.  <byte value="xd"/>
- Używaj jej tylko na prywatnym, zabezpieczonym komputerze.  <byte value="xd"/>
- Aby wyłączyć tę opcję, musisz odinstalować i ponownie zainstalować program.<byte value="xd"/>
<byte value="xd"/>
Czy chcesz kontynuować?</translation>
    </message>
    <message>
        <source>Default Account</source>
        <translation>Konto domyślne</translation>
    </message>
    <message>
        <source>Unknown Account</source>
        <translation>Nieznane konto</translation>
    </message>
    <message>
        <source>Account %1</source>
        <translation>Konto %1</translation>
    </message>
    <message>
        <source>Remove &apos;%1&apos; Account Profile?</source>
        <translation>Usunąć profil konta „%1”?</translation>
    </message>
    <message>
        <source>Account Profile</source>
        <translation>Profil konta</translation>
    </message>
    <message>
        <source>The network test through the web proxy %1 failed.</source>
        <translation>Test sieci przez serwer proxy %1 nie powiódł się.</translation>
    </message>
    <message>
        <source>The network test through the SOCKS5 proxy %1 failed.</source>
        <translation>Test sieci przez serwer proxy SOCKS5 %1 nie powiódł się.</translation>
    </message>
    <message>
        <source>Not available on this desktop: global hot keys (they work only while a window of this program has the keyboard) and idle detection.</source>
        <translation>Niedostępne na tym pulpicie: globalne skróty klawiszowe (działają tylko wtedy, gdy okno tego programu ma klawiaturę) oraz wykrywanie bezczynności.</translation>
    </message>
    <message>
        <source>Not available on this desktop: global hot keys (they work only while a window of this program has the keyboard).</source>
        <translation>Niedostępne na tym pulpicie: globalne skróty klawiszowe (działają tylko wtedy, gdy okno tego programu ma klawiaturę).</translation>
    </message>
    <message>
        <source>Not available on this desktop: idle detection.</source>
        <translation>Niedostępne na tym pulpicie: wykrywanie bezczynności.</translation>
    </message>
    <message>
        <source>Waiting for the keyring…</source>
        <translation>Oczekiwanie na pęk kluczy…</translation>
    </message>
    <message>
        <source>The keyring is locked: type your password in Preferences</source>
        <translation>Pęk kluczy jest zablokowany: wpisz hasło w oknie Preferencje</translation>
    </message>
    <message>
        <source>The keyring is locked: type your password</source>
        <translation>Pęk kluczy jest zablokowany: wpisz hasło</translation>
    </message>
    <message>
        <source>The keyring has not answered yet, so an account profile&apos;s password is not known. Try again once the keyring has answered.</source>
        <translation>Pęk kluczy jeszcze nie odpowiedział, więc hasło profilu konta nie jest znane. Spróbuj ponownie, gdy pęk kluczy odpowie.</translation>
    </message>
    <message>
        <source>Forget the screen chosen for sharing</source>
        <translation>Zapomnij ekran wybrany do udostępniania</translation>
    </message>
    <message>
        <source>Type your password in Preferences to sign in</source>
        <translation>Wpisz hasło w Preferencjach, aby się zalogować</translation>
    </message>
    <message>
        <source>Type your password</source>
        <translation>Wpisz hasło</translation>
    </message>
</context>
<context>
    <name>SetupClass</name>
    <message>
        <source>No Account</source>
        <translation>Brak konta</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferencje</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Sprawdzanie aktualizacji</translation>
    </message>
    <message>
        <source>Do Not Automatically Check for New Releases</source>
        <translation>Nie sprawdzaj automatycznie nowych wydań</translation>
    </message>
    <message>
        <source>Automatically Check for New Stable Releases</source>
        <translation>Automatycznie sprawdzaj nowe wydania stabilne</translation>
    </message>
    <message>
        <source>Automatically Check for New Development Releases</source>
        <translation>Automatycznie sprawdzaj nowe wydania rozwojowe</translation>
    </message>
    <message>
        <source>Log Details</source>
        <translation>Szczegółowość dziennika</translation>
    </message>
    <message>
        <source>Minimum</source>
        <translation>Minimalna</translation>
    </message>
    <message>
        <source>More</source>
        <translation>Większa</translation>
    </message>
    <message>
        <source>Most</source>
        <translation>Największa</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Wszystko</translation>
    </message>
    <message>
        <source>Error Reporting</source>
        <translation>Zgłaszanie błędów</translation>
    </message>
    <message>
        <source>Disable Crash Dump Collection and Watchdog</source>
        <translation>Wyłącz zbieranie zrzutów awarii i nadzór zawieszeń</translation>
    </message>
    <message>
        <source>Enable Crash Dump Collection and Watchdog</source>
        <translation>Włącz zbieranie zrzutów awarii i nadzór zawieszeń</translation>
    </message>
    <message>
        <source>CallerID Lookup URL</source>
        <translation>Adres URL wyszukiwania rozmówcy</translation>
    </message>
    <message>
        <source>Quick Access URL (ALT PAUSE)</source>
        <translation>Adres URL szybkiego dostępu (ALT PAUSE)</translation>
    </message>
    <message>
        <source>    Startup Options    </source>
        <translation>    Opcje uruchamiania    </translation>
    </message>
    <message>
        <source>Start Application Automatically</source>
        <translation>Uruchamiaj program automatycznie</translation>
    </message>
    <message>
        <source>Start Minimized</source>
        <translation>Uruchamiaj zminimalizowany</translation>
    </message>
    <message>
        <source>    Shutdown Options    </source>
        <translation>    Opcje zamykania    </translation>
    </message>
    <message>
        <source>Exit button Closes KN4 and its Tray Icon</source>
        <translation>Przycisk Zakończ zamyka KN4 i jego ikonę w zasobniku</translation>
    </message>
    <message>
        <source>Exit button Hides KN4</source>
        <translation>Przycisk Zakończ ukrywa KN4</translation>
    </message>
    <message>
        <source>Always Ask </source>
        <translation>Zawsze pytaj </translation>
    </message>
    <message>
        <source>    Add Shortcuts ...    </source>
        <translation>    Dodaj skróty ...    </translation>
    </message>
    <message>
        <source>My Desktop</source>
        <translation>Mój pulpit</translation>
    </message>
    <message>
        <source>My Programs Menu</source>
        <translation>Moje menu programów</translation>
    </message>
    <message>
        <source>    Miscellaneous    </source>
        <translation>    Różne    </translation>
    </message>
    <message>
        <source>Auto-Share When Hosting</source>
        <translation>Automatycznie udostępniaj podczas prowadzenia</translation>
    </message>
    <message>
        <source>Show Private Chat With Public Chat</source>
        <translation>Pokazuj czat prywatny razem z publicznym</translation>
    </message>
    <message>
        <source>Auto-Answer Incoming Calls</source>
        <translation>Automatycznie odbieraj połączenia przychodzące</translation>
    </message>
    <message>
        <source>Use GDI Capture</source>
        <translation>Użyj przechwytywania GDI</translation>
    </message>
    <message>
        <source>Viewer Scaling</source>
        <translation>Skalowanie podglądu</translation>
    </message>
    <message>
        <source>Require Encryption</source>
        <translation>Wymagaj szyfrowania</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Ogólne</translation>
    </message>
    <message>
        <source>Profile Name</source>
        <translation>Nazwa profilu</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplikuj</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Nowy</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Usuń</translation>
    </message>
    <message>
        <source>Revert Profile</source>
        <translation>Przywróć profil</translation>
    </message>
    <message>
        <source>Manage Multiple Login Profiles (Requires Uninstall to Disable)</source>
        <translation>Zarządzaj wieloma profilami logowania (wyłączenie wymaga odinstalowania)</translation>
    </message>
    <message>
        <source>    Login Details    </source>
        <translation>    Dane logowania    </translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>Nazwa użytkownika</translation>
    </message>
    <message>
        <source>Your User Name might be your Email Address.</source>
        <translation>Nazwą użytkownika może być Twój adres e-mail.</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Hasło</translation>
    </message>
    <message>
        <source>Account Type (read only)</source>
        <translation>Typ konta (tylko do odczytu)</translation>
    </message>
    <message>
        <source>Authentication Server</source>
        <translation>Serwer uwierzytelniania</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Ustawienia zaawansowane</translation>
    </message>
    <message>
        <source> Validate Account </source>
        <translation> Zweryfikuj konto </translation>
    </message>
    <message>
        <source>Clear Account</source>
        <translation>Wyczyść konto</translation>
    </message>
    <message>
        <source>    Account Information    </source>
        <translation>    Informacje o koncie    </translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>Imię</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>Nazwisko</translation>
    </message>
    <message>
        <source>My Display Name</source>
        <translation>Moja wyświetlana nazwa</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>Firma</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Stanowisko</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Telefon</translation>
    </message>
    <message>
        <source>Name of This Location or PC</source>
        <translation>Nazwa tej lokalizacji lub komputera</translation>
    </message>
    <message>
        <source>Manage Online...</source>
        <translation>Zarządzaj online...</translation>
    </message>
    <message>
        <source>Receive InComing Calls at This Location or PC</source>
        <translation>Odbieraj połączenia przychodzące w tej lokalizacji lub na tym komputerze</translation>
    </message>
    <message>
        <source>Account Setup</source>
        <translation>Konfiguracja konta</translation>
    </message>
    <message>
        <source>Recording / Microphone</source>
        <translation>Nagrywanie / mikrofon</translation>
    </message>
    <message>
        <source>Playback / Headphones</source>
        <translation>Odtwarzanie / słuchawki</translation>
    </message>
    <message>
        <source>Playback / Speakers</source>
        <translation>Odtwarzanie / głośniki</translation>
    </message>
    <message>
        <source>Ring On InComing Call</source>
        <translation>Dzwoń przy połączeniu przychodzącym</translation>
    </message>
    <message>
        <source>Ring PC Speaker Too</source>
        <translation>Dzwoń również głośnikiem komputera</translation>
    </message>
    <message>
        <source>(On InComing Cal)</source>
        <translation>(przy połączeniu przychodzącym)</translation>
    </message>
    <message>
        <source>    Advanced Features    </source>
        <translation>    Funkcje zaawansowane    </translation>
    </message>
    <message>
        <source>Automatic Gain Control (AGC)</source>
        <translation>Automatyczna regulacja wzmocnienia (AGC)</translation>
    </message>
    <message>
        <source>Remove Noise (Denoize)</source>
        <translation>Usuwanie szumów</translation>
    </message>
    <message>
        <source>Use Direct Sound</source>
        <translation>Użyj Direct Sound</translation>
    </message>
    <message>
        <source>Microphone Boost</source>
        <translation>Wzmocnienie mikrofonu</translation>
    </message>
    <message>
        <source>    Buffer Size Real-Time Sliders    </source>
        <translation>    Suwaki rozmiaru bufora w czasie rzeczywistym    </translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Wejście</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Wyjście</translation>
    </message>
    <message>
        <source>Audio Control Panel</source>
        <translation>Panel sterowania dźwiękiem</translation>
    </message>
    <message>
        <source>System Info</source>
        <translation>Informacje o systemie</translation>
    </message>
    <message>
        <source>Audio Setup</source>
        <translation>Konfiguracja dźwięku</translation>
    </message>
    <message>
        <source>    Network Proxy Settings    </source>
        <translation>    Ustawienia proxy sieci    </translation>
    </message>
    <message>
        <source>Connection Type</source>
        <translation>Typ połączenia</translation>
    </message>
    <message>
        <source>No Proxies</source>
        <translation>Bez serwerów proxy</translation>
    </message>
    <message>
        <source>Auto Discover Proxies</source>
        <translation>Wykrywaj serwery proxy automatycznie</translation>
    </message>
    <message>
        <source>Specify Web Proxies</source>
        <translation>Podaj serwery proxy WWW</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Testuj</translation>
    </message>
    <message>
        <source>HTTP Proxy</source>
        <translation>Proxy HTTP</translation>
    </message>
    <message>
        <source>:</source>
        <translation>:</translation>
    </message>
    <message>
        <source>HTTPS Proxy</source>
        <translation>Proxy HTTPS</translation>
    </message>
    <message>
        <source>    Voice UDP Port Number (Requires Application Restart)    </source>
        <translation>    Numer portu UDP dla głosu (wymaga ponownego uruchomienia programu)    </translation>
    </message>
    <message>
        <source>Random (Recommended)</source>
        <translation>Losowy (zalecany)</translation>
    </message>
    <message>
        <source>Default (4569)</source>
        <translation>Domyślny (4569)</translation>
    </message>
    <message>
        <source>Specific</source>
        <translation>Określony</translation>
    </message>
    <message>
        <source>    Internet Information    </source>
        <translation>    Informacje o internecie    </translation>
    </message>
    <message>
        <source>Internet Speed</source>
        <translation>Szybkość internetu</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatycznie</translation>
    </message>
    <message>
        <source>56K Dialup Modem</source>
        <translation>Modem telefoniczny 56K</translation>
    </message>
    <message>
        <source>Low Speed DSL/Cable Modem</source>
        <translation>Wolny modem DSL/kablowy</translation>
    </message>
    <message>
        <source>High Speed DSL/Cable Modem</source>
        <translation>Szybki modem DSL/kablowy</translation>
    </message>
    <message>
        <source>Nearest Location</source>
        <translation>Najbliższa lokalizacja</translation>
    </message>
    <message>
        <source>Fail call if specified server is unavailable.</source>
        <translation>Przerwij połączenie, jeśli wskazany serwer jest niedostępny.</translation>
    </message>
    <message>
        <source>Network Setup</source>
        <translation>Konfiguracja sieci</translation>
    </message>
    <message>
        <source>Speaker Phone</source>
        <translation>Telefon głośnomówiący</translation>
    </message>
    <message>
        <source>HTTP Proxy Port</source>
        <translation>Port serwera proxy HTTP</translation>
    </message>
    <message>
        <source>HTTPS Proxy Port</source>
        <translation>Port serwera proxy HTTPS</translation>
    </message>
    <message>
        <source>Specific Port Number</source>
        <translation>Określony numer portu</translation>
    </message>
</context>
<context>
    <name>Skin</name>
    <message>
        <source>Host</source>
        <translation>Gospodarz</translation>
    </message>
    <message>
        <source>Guest</source>
        <translation>Gość</translation>
    </message>
</context>
<context>
    <name>TelarixClient</name>
    <message>
        <source>Unknown Data Server Error (%1).  Please try again.</source>
        <translation>Nieznany błąd serwera danych (%1). Spróbuj ponownie.</translation>
    </message>
    <message>
        <source>Someone else</source>
        <translation>Ktoś inny</translation>
    </message>
    <message>
        <source>%1 is already presenting.  Do you want to present instead?</source>
        <translation>%1 już prezentuje. Czy chcesz prezentować zamiast tej osoby?</translation>
    </message>
    <message>
        <source>Call Already In Progress</source>
        <translation>Połączenie już trwa</translation>
    </message>
    <message>
        <source>Voice Call</source>
        <translation>Połączenie głosowe</translation>
    </message>
    <message>
        <source>Presenter View: %1</source>
        <translation>Widok prezentera: %1</translation>
    </message>
    <message>
        <source>Please try again</source>
        <translation>Spróbuj ponownie</translation>
    </message>
    <message>
        <source>Data Call Timeout</source>
        <translation>Przekroczono czas połączenia danych</translation>
    </message>
    <message>
        <source>Invalid Access Code.</source>
        <translation>Nieprawidłowy kod dostępu.</translation>
    </message>
    <message>
        <source>%1 not logged in.</source>
        <translation>%1 nie jest zalogowany.</translation>
    </message>
    <message>
        <source>%1 already logged in from another location.</source>
        <translation>%1 jest już zalogowany z innej lokalizacji.</translation>
    </message>
    <message>
        <source>%1 already logged in from same location.</source>
        <translation>%1 jest już zalogowany z tej samej lokalizacji.</translation>
    </message>
    <message>
        <source>Invalid Account.</source>
        <translation>Nieprawidłowe konto.</translation>
    </message>
    <message>
        <source>Data Server Connection Error</source>
        <translation>Błąd połączenia z serwerem danych</translation>
    </message>
    <message>
        <source>Access Denied to Session (Invalid One-Time-Password)</source>
        <translation>Odmowa dostępu do sesji (nieprawidłowe hasło jednorazowe)</translation>
    </message>
    <message>
        <source>Too Many Concurrent Sessions</source>
        <translation>Zbyt wiele równoczesnych sesji</translation>
    </message>
    <message>
        <source>Please try again later or Upgrade your Account</source>
        <translation>Spróbuj ponownie później lub rozszerz swoje konto</translation>
    </message>
    <message>
        <source>Invalid Session.</source>
        <translation>Nieprawidłowa sesja.</translation>
    </message>
    <message>
        <source>File not found or you are not the owner of file.</source>
        <translation>Nie znaleziono pliku lub nie jesteś jego właścicielem.</translation>
    </message>
    <message>
        <source>Data Service Parameter Error.  Please Update your Software.</source>
        <translation>Błąd parametru usługi danych. Zaktualizuj oprogramowanie.</translation>
    </message>
    <message>
        <source>Access not allowed outside scheduled times.</source>
        <translation>Dostęp poza zaplanowanymi godzinami jest niedozwolony.</translation>
    </message>
    <message>
        <source>DNS Address Resolution Error.</source>
        <translation>Błąd rozwiązywania adresu DNS.</translation>
    </message>
    <message>
        <source>Data Call Rejected.</source>
        <translation>Połączenie danych odrzucone.</translation>
    </message>
    <message>
        <source>Invalid Data Session.</source>
        <translation>Nieprawidłowa sesja danych.</translation>
    </message>
    <message>
        <source>Data Server Full.</source>
        <translation>Serwer danych jest pełny.</translation>
    </message>
    <message>
        <source>Data Session Full.</source>
        <translation>Sesja danych jest pełna.</translation>
    </message>
    <message>
        <source>Data Session Locked.</source>
        <translation>Sesja danych jest zablokowana.</translation>
    </message>
    <message>
        <source>Password Required.</source>
        <translation>Wymagane hasło.</translation>
    </message>
    <message>
        <source>Invalid Password.</source>
        <translation>Nieprawidłowe hasło.</translation>
    </message>
    <message>
        <source>Unreachable Top Provider.</source>
        <translation>Nieosiągalny dostawca nadrzędny.</translation>
    </message>
    <message>
        <source>Invalid Certificate.</source>
        <translation>Nieprawidłowy certyfikat.</translation>
    </message>
    <message>
        <source>Missing SSL Library.</source>
        <translation>Brak biblioteki SSL.</translation>
    </message>
    <message>
        <source>Data Call Error</source>
        <translation>Błąd połączenia danych</translation>
    </message>
    <message>
        <source>Software Update Required.</source>
        <translation>Wymagana aktualizacja oprogramowania.</translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <translation>Nieznany błąd</translation>
    </message>
</context>
<context>
    <name>TextDisplayFrame</name>
    <message>
        <source>Text Edit</source>
        <translation>Edycja tekstu</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edytuj</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Usuń</translation>
    </message>
</context>
<context>
    <name>TextEditTool</name>
    <message>
        <source>Bold Text</source>
        <translation>Pogrubienie</translation>
    </message>
    <message>
        <source>Italic Text</source>
        <translation>Kursywa</translation>
    </message>
    <message>
        <source>Underline Text</source>
        <translation>Podkreślenie</translation>
    </message>
    <message>
        <source>Justify Text</source>
        <translation>Wyjustuj tekst</translation>
    </message>
    <message>
        <source>Left Justify Text</source>
        <translation>Wyrównaj tekst do lewej</translation>
    </message>
    <message>
        <source>Center Text</source>
        <translation>Wyśrodkuj tekst</translation>
    </message>
    <message>
        <source>Right Justify Text</source>
        <translation>Wyrównaj tekst do prawej</translation>
    </message>
</context>
<context>
    <name>TextInput</name>
    <message>
        <source>Cancel Edit</source>
        <translation>Anuluj edycję</translation>
    </message>
    <message>
        <source>Edit Done</source>
        <translation>Zakończ edycję</translation>
    </message>
</context>
<context>
    <name>Tls</name>
    <message>
        <source>it is not trusted</source>
        <translation>nie jest zaufany</translation>
    </message>
    <message>
        <source>it has expired</source>
        <translation>wygasł</translation>
    </message>
    <message>
        <source>it is not valid yet</source>
        <translation>nie jest jeszcze ważny</translation>
    </message>
    <message>
        <source>it was made out for another host</source>
        <translation>został wystawiony dla innego hosta</translation>
    </message>
    <message>
        <source>it was revoked</source>
        <translation>został unieważniony</translation>
    </message>
    <message>
        <source>The certificate of %1 was refused: %2.</source>
        <translation>Odrzucono certyfikat %1: %2.</translation>
    </message>
</context>
<context>
    <name>VideoDockWidget</name>
    <message>
        <source>Are you sure you want to delete recording %1?</source>
        <translation>Czy na pewno chcesz usunąć nagranie %1?</translation>
    </message>
</context>
<context>
    <name>WhiteBoard</name>
    <message>
        <source>Set Pen Size</source>
        <translation>Ustaw grubość pióra</translation>
    </message>
    <message>
        <source>Select pen size between 1 and 50:</source>
        <translation>Wybierz grubość pióra od 1 do 50:</translation>
    </message>
    <message>
        <source>No picture of the screen could be had on this desktop: you are drawing on a blank board.</source>
        <translation>Na tym pulpicie nie można uzyskać obrazu ekranu: rysujesz na pustej tablicy.</translation>
    </message>
    <message>
        <source>This desktop refused a picture of the screen: you are drawing on a blank board. Annotate again and allow the picture when the desktop asks.</source>
        <translation>Ten pulpit odmówił obrazu ekranu: rysujesz na pustej tablicy. Wybierz ponownie „Adnotacje” i zezwól na obraz, gdy pulpit zapyta.</translation>
    </message>
</context>
<context>
    <name>WhiteBoardWindow</name>
    <message>
        <source>D&amp;elete</source>
        <translation>&amp;Usuń</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Usuń</translation>
    </message>
    <message>
        <source>&amp;Save Workbook</source>
        <translation>Za&amp;pisz zeszyt</translation>
    </message>
    <message>
        <source>&amp;Close Workbook</source>
        <translation>&amp;Zamknij zeszyt</translation>
    </message>
    <message>
        <source>N&amp;ew Slide</source>
        <translation>Nowy &amp;slajd</translation>
    </message>
    <message>
        <source>&amp;Snap to Grid</source>
        <translation>&amp;Przyciągaj do siatki</translation>
    </message>
    <message>
        <source>Snap to grid</source>
        <translation>Przyciągaj do siatki</translation>
    </message>
    <message>
        <source>Rotate &amp;45° Clockwise</source>
        <translation>Obróć o &amp;45° w prawo</translation>
    </message>
    <message>
        <source>Rotate 45° degrees</source>
        <translation>Obróć o 45°</translation>
    </message>
    <message>
        <source>Rotate 4&amp;5° Counter-Clockwise</source>
        <translation>Obróć o 4&amp;5° w lewo</translation>
    </message>
    <message>
        <source>Rotate 45° Counter-Clockwise</source>
        <translation>Obróć o 45° w lewo</translation>
    </message>
    <message>
        <source>&amp;Canvas Size...</source>
        <translation>Rozmiar &amp;płótna...</translation>
    </message>
    <message>
        <source>Flip &amp;Horizontal</source>
        <translation>Odbij w po&amp;ziomie</translation>
    </message>
    <message>
        <source>Mirror shape horizontally</source>
        <translation>Odbij kształt w poziomie</translation>
    </message>
    <message>
        <source>Flip &amp;Vertical</source>
        <translation>Odbij w pio&amp;nie</translation>
    </message>
    <message>
        <source>Mirror shape vertically</source>
        <translation>Odbij kształt w pionie</translation>
    </message>
    <message>
        <source>Move to &amp;Front</source>
        <translation>Na &amp;wierzch</translation>
    </message>
    <message>
        <source>Bring shape to the front in Z-Order</source>
        <translation>Przenieś kształt na wierzch</translation>
    </message>
    <message>
        <source>Move to &amp;Back</source>
        <translation>Na &amp;spód</translation>
    </message>
    <message>
        <source>Send shape to back in Z-Order</source>
        <translation>Przenieś kształt na spód</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>P&amp;omniejsz</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Pomniejsz</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>Po&amp;większ</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Powiększ</translation>
    </message>
    <message>
        <source>Zoom to &amp;Actual Size</source>
        <translation>&amp;Rzeczywisty rozmiar</translation>
    </message>
    <message>
        <source>Scale 1:1</source>
        <translation>Skala 1:1</translation>
    </message>
    <message>
        <source>Cle&amp;ar background</source>
        <translation>&amp;Wyczyść tło</translation>
    </message>
    <message>
        <source>Clear background</source>
        <translation>Wyczyść tło</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Cofnij</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Cofnij</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Ponów</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Ponów</translation>
    </message>
    <message>
        <source>&amp;Open Workbook...</source>
        <translation>&amp;Otwórz zeszyt...</translation>
    </message>
    <message>
        <source>Open Workbook</source>
        <translation>Otwórz zeszyt</translation>
    </message>
    <message>
        <source>Save Workbook &amp;As...</source>
        <translation>Zapisz zeszyt &amp;jako...</translation>
    </message>
    <message>
        <source>C&amp;ut</source>
        <translation>Wytn&amp;ij</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Wytnij</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopiuj</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopiuj</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>Wk&amp;lej</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Wklej</translation>
    </message>
    <message>
        <source>Paste into &amp;new slide</source>
        <translation>Wklej do &amp;nowego slajdu</translation>
    </message>
    <message>
        <source>&amp;Select All</source>
        <translation>Zaznacz &amp;wszystko</translation>
    </message>
    <message>
        <source>&amp;Deselect All</source>
        <translation>&amp;Odznacz wszystko</translation>
    </message>
    <message>
        <source>&amp;Fit To Window</source>
        <translation>&amp;Dopasuj do okna</translation>
    </message>
    <message>
        <source>Show &amp;Grid</source>
        <translation>Pokaż s&amp;iatkę</translation>
    </message>
    <message>
        <source>R&amp;esize...</source>
        <translation>Zmień &amp;rozmiar...</translation>
    </message>
    <message>
        <source>&amp;Reset...</source>
        <translation>&amp;Wyzeruj...</translation>
    </message>
    <message>
        <source>Rotate &amp;90° Clockwise</source>
        <translation>Obróć o &amp;90° w prawo</translation>
    </message>
    <message>
        <source>Rotate 9&amp;0° Counter-Clockwise</source>
        <translation>Obróć o 9&amp;0° w lewo</translation>
    </message>
    <message>
        <source>Rotate &amp;180° Clockwise</source>
        <translation>Obróć o &amp;180° w prawo</translation>
    </message>
    <message>
        <source>Rotate C&amp;ustom...</source>
        <translation>Obróć o &amp;dowolny kąt...</translation>
    </message>
    <message>
        <source>Help &amp;Topics</source>
        <translation>&amp;Tematy pomocy</translation>
    </message>
    <message>
        <source>T&amp;utorials</source>
        <translation>&amp;Samouczki</translation>
    </message>
    <message>
        <source>Rel&amp;ocate Toolbars</source>
        <translation>&amp;Przenieś paski narzędzi</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>&amp;O programie...</translation>
    </message>
    <message>
        <source>Fit to &amp;Width</source>
        <translation>Dopasuj do &amp;szerokości</translation>
    </message>
    <message>
        <source>Fit to Width</source>
        <translation>Dopasuj do szerokości</translation>
    </message>
    <message>
        <source>Fit to &amp;Height</source>
        <translation>Dopasuj do w&amp;ysokości</translation>
    </message>
    <message>
        <source>Fit to Height</source>
        <translation>Dopasuj do wysokości</translation>
    </message>
    <message>
        <source>Show &amp;History</source>
        <translation>Pokaż &amp;historię</translation>
    </message>
    <message>
        <source>Cl&amp;ose Polygon</source>
        <translation>Za&amp;mknij wielokąt</translation>
    </message>
    <message>
        <source>Show &amp;Bookmarks</source>
        <translation>Pokaż &amp;zakładki</translation>
    </message>
    <message>
        <source>Show Bookmarks</source>
        <translation>Pokaż zakładki</translation>
    </message>
    <message>
        <source>RestoreImageToOriginalSize</source>
        <translation>Przywróć oryginalny rozmiar obrazu</translation>
    </message>
    <message>
        <source>Restore To Original Size</source>
        <translation>Przywróć oryginalny rozmiar</translation>
    </message>
    <message>
        <source>&amp;New Workbook</source>
        <translation>&amp;Nowy zeszyt</translation>
    </message>
    <message>
        <source>Listen for clients</source>
        <translation>Nasłuchuj klientów</translation>
    </message>
    <message>
        <source>Connect to server</source>
        <translation>Połącz z serwerem</translation>
    </message>
    <message>
        <source>From &amp;File...</source>
        <translation>Z &amp;pliku...</translation>
    </message>
    <message>
        <source>From &amp;Clipboard</source>
        <translation>Ze &amp;schowka</translation>
    </message>
    <message>
        <source>&amp;Not Scaled</source>
        <translation>&amp;Bez skalowania</translation>
    </message>
    <message>
        <source>&amp;Scaled</source>
        <translation>Skalowan&amp;e</translation>
    </message>
    <message>
        <source>S&amp;tretched</source>
        <translation>&amp;Rozciągnięte</translation>
    </message>
    <message>
        <source>Cente&amp;red</source>
        <translation>Wyśr&amp;odkowane</translation>
    </message>
    <message>
        <source>&amp;Tiled</source>
        <translation>&amp;Kafelkowo</translation>
    </message>
    <message>
        <source>Du&amp;plicate Slide</source>
        <translation>&amp;Duplikuj slajd</translation>
    </message>
    <message>
        <source>Dele&amp;te Empty Slides</source>
        <translation>Usuń pust&amp;e slajdy</translation>
    </message>
    <message>
        <source>Hide Connect Menu</source>
        <translation>Ukryj menu połączenia</translation>
    </message>
    <message>
        <source>&amp;Bring Forward</source>
        <translation>Przesuń do prz&amp;odu</translation>
    </message>
    <message>
        <source>Bring shape forward in the Z-Order</source>
        <translation>Przesuń kształt o warstwę do przodu</translation>
    </message>
    <message>
        <source>&amp;Send Backward</source>
        <translation>Przesuń do &amp;tyłu</translation>
    </message>
    <message>
        <source>Send shape backward in the Z-Order</source>
        <translation>Przesuń kształt o warstwę do tyłu</translation>
    </message>
    <message>
        <source>Cle&amp;ar Slide</source>
        <translation>Wyczyść sl&amp;ajd</translation>
    </message>
    <message>
        <source>Clear Slide</source>
        <translation>Wyczyść slajd</translation>
    </message>
    <message>
        <source>&amp;Start Sharing Whiteboard</source>
        <translation>&amp;Rozpocznij udostępnianie tablicy</translation>
    </message>
    <message>
        <source>Resume Session</source>
        <translation>Wznów sesję</translation>
    </message>
    <message>
        <source>&amp;Pointer</source>
        <translation>Ws&amp;kaźnik</translation>
    </message>
    <message>
        <source>Pointer</source>
        <translation>Wskaźnik</translation>
    </message>
    <message>
        <source>swapColors</source>
        <translation>swapColors</translation>
    </message>
    <message>
        <source>Swap Colors</source>
        <translation>Zamień kolory</translation>
    </message>
    <message>
        <source>defaultColors</source>
        <translation>defaultColors</translation>
    </message>
    <message>
        <source>Reset to Default Colors</source>
        <translation>Przywróć kolory domyślne</translation>
    </message>
    <message>
        <source>Promote to Presenter</source>
        <translation>Awansuj na prezentera</translation>
    </message>
    <message>
        <source>S&amp;top Sharing Whiteboard</source>
        <translation>&amp;Zakończ udostępnianie tablicy</translation>
    </message>
    <message>
        <source>Stop Sharing Whiteboard</source>
        <translation>Zakończ udostępnianie tablicy</translation>
    </message>
    <message>
        <source>Make Me Moderator</source>
        <translation>Uczyń mnie moderatorem</translation>
    </message>
    <message>
        <source>Make Me Presenter</source>
        <translation>Uczyń mnie prezenterem</translation>
    </message>
    <message>
        <source>Lose connection</source>
        <translation>Utrata połączenia</translation>
    </message>
    <message>
        <source>Take Presentation</source>
        <translation>Przejmij prezentację</translation>
    </message>
    <message>
        <source>Pause Presentation (debug)</source>
        <translation>Wstrzymaj prezentację (debugowanie)</translation>
    </message>
    <message>
        <source>Save Slide As &amp;Image</source>
        <translation>Zapisz slajd jako o&amp;braz</translation>
    </message>
    <message>
        <source>Save Slide As Image</source>
        <translation>Zapisz slajd jako obraz</translation>
    </message>
    <message>
        <source>New BPMN Slide</source>
        <translation>Nowy slajd BPMN</translation>
    </message>
    <message>
        <source>&amp;Print Workbook...</source>
        <translation>&amp;Drukuj zeszyt...</translation>
    </message>
    <message>
        <source>Print Workbook</source>
        <translation>Drukuj zeszyt</translation>
    </message>
    <message>
        <source>Add Unknown Command</source>
        <translation>Dodaj nieznane polecenie</translation>
    </message>
    <message>
        <source>Allow Student Pointers</source>
        <translation>Zezwól na wskaźniki uczniów</translation>
    </message>
    <message>
        <source>Allow Students to use pointers</source>
        <translation>Pozwól uczniom używać wskaźników</translation>
    </message>
    <message>
        <source>Pointers</source>
        <translation>Wskaźniki</translation>
    </message>
    <message>
        <source>Add Movie Shape</source>
        <translation>Dodaj kształt filmu</translation>
    </message>
    <message>
        <source>MainWindow</source>
        <translation>Okno główne</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Historia</translation>
    </message>
    <message>
        <source>Bookmarks</source>
        <translation>Zakładki</translation>
    </message>
    <message>
        <source>Add bookmark (Ctrl+K)</source>
        <translation>Dodaj zakładkę (Ctrl+K)</translation>
    </message>
    <message>
        <source>Remove bookmark</source>
        <translation>Usuń zakładkę</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Plik</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edytuj</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Widok</translation>
    </message>
    <message>
        <source>Session</source>
        <translation>Sesja</translation>
    </message>
    <message>
        <source>Objects</source>
        <translation>Obiekty</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Plik</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Edycja</translation>
    </message>
    <message>
        <source>&amp;Background</source>
        <translation>&amp;Tło</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Widok</translation>
    </message>
    <message>
        <source>&amp;Objects</source>
        <translation>&amp;Obiekty</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Ustawienia</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Pomo&amp;c</translation>
    </message>
    <message>
        <source>Sh&amp;aring</source>
        <translation>Udostępni&amp;anie</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Połączenie</translation>
    </message>
</context>
<context>
    <name>WizardHostSession</name>
    <message>
        <source>Host Now</source>
        <translation>Poprowadź teraz</translation>
    </message>
    <message>
        <source>Host A Session Wizard</source>
        <translation>Kreator prowadzenia sesji</translation>
    </message>
</context>
<context>
    <name>WizardHostSessionPage1</name>
    <message>
        <source>Available Sessions:</source>
        <translation>Dostępne sesje:</translation>
    </message>
    <message>
        <source>Access Code:</source>
        <translation>Kod dostępu:</translation>
    </message>
    <message>
        <source>Dial using VoIP:</source>
        <translation>Łączenie przez VoIP:</translation>
    </message>
    <message>
        <source>Start sharing immediately:</source>
        <translation>Rozpocznij udostępnianie od razu:</translation>
    </message>
    <message>
        <source>Guests will see participant list:</source>
        <translation>Goście widzą listę uczestników:</translation>
    </message>
    <message>
        <source>Guests can public chat:</source>
        <translation>Goście mogą pisać na czacie publicznym:</translation>
    </message>
    <message>
        <source>Guest-to-Guest private chat:</source>
        <translation>Czat prywatny między gośćmi:</translation>
    </message>
    <message>
        <source>Mute Guests when they Join:</source>
        <translation>Wyciszaj gości przy dołączaniu:</translation>
    </message>
    <message>
        <source>Guests can UnMute themselves:</source>
        <translation>Goście mogą wyłączać wyciszenie:</translation>
    </message>
    <message>
        <source>Voice dial-in number:</source>
        <translation>Numer dostępowy dla głosu:</translation>
    </message>
    <message>
        <source>Moderator access code:</source>
        <translation>Kod dostępu moderatora:</translation>
    </message>
    <message>
        <source>Guest access code:</source>
        <translation>Kod dostępu gościa:</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Tak</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Select...</source>
        <translation>Wybierz...</translation>
    </message>
    <message>
        <source>%1 with PIN %2</source>
        <translation>%1 z PIN-em %2</translation>
    </message>
    <message>
        <source>  (VoIP not available)</source>
        <translation>  (VoIP niedostępny)</translation>
    </message>
    <message>
        <source>Create Session</source>
        <translation>Utwórz sesję</translation>
    </message>
    <message>
        <source>Edit Session</source>
        <translation>Edytuj sesję</translation>
    </message>
    <message>
        <source>Please create a new session first</source>
        <translation>Najpierw utwórz nową sesję</translation>
    </message>
    <message>
        <source>Host A Session</source>
        <translation>Poprowadź sesję</translation>
    </message>
    <message>
        <source>Selected Planned Session or Create New Session</source>
        <translation>Wybierz zaplanowaną sesję lub utwórz nową</translation>
    </message>
</context>
<context>
    <name>WizardInvite</name>
    <message>
        <source>Invite Wizard</source>
        <translation>Kreator zaproszeń</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Gotowe</translation>
    </message>
    <message>
        <source>For voice teleconferencing, please dial &lt;b&gt;%1&lt;/b&gt; and enter PIN: &lt;b&gt;%2&lt;/b&gt;</source>
        <translation>Aby dołączyć do telekonferencji głosowej, wybierz numer &lt;b&gt;%1&lt;/b&gt; i podaj PIN: &lt;b&gt;%2&lt;/b&gt;</translation>
    </message>
</context>
<context>
    <name>WizardInviteEMail</name>
    <message>
        <source>Invite Others By Email</source>
        <translation>Zaproś innych przez e-mail</translation>
    </message>
    <message>
        <source>Please follow these Instructions</source>
        <translation>Postępuj zgodnie z tymi instrukcjami</translation>
    </message>
    <message>
        <source>Please follow these Instructions to Invite Others to the Session %1</source>
        <translation>Postępuj zgodnie z tymi instrukcjami, aby zaprosić innych do sesji %1</translation>
    </message>
    <message>
        <source>guest@example.com</source>
        <translation>gosc@example.com</translation>
    </message>
    <message>
        <source>Please enter the guest email addresses (separated by commas) and click &lt;b&gt;Send Email&lt;/b&gt;</source>
        <translation>Podaj adresy e-mail gości (oddzielone przecinkami) i kliknij &lt;b&gt;Wyślij e-mail&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Send Email</source>
        <translation>Wyślij e-mail</translation>
    </message>
    <message>
        <source>Prompt guest for name and email</source>
        <translation>Pytaj gościa o imię i e-mail</translation>
    </message>
    <message>
        <source>Provide remote support</source>
        <translation>Zapewnij zdalne wsparcie</translation>
    </message>
    <message>
        <source>Use teleconferencing</source>
        <translation>Użyj telekonferencji</translation>
    </message>
    <message>
        <source>Please enter one or more e-mail addresses separated by a comma</source>
        <translation>Podaj co najmniej jeden adres e-mail; adresy oddziel przecinkami</translation>
    </message>
    <message>
        <source>Please fix the invalid email address in the list</source>
        <translation>Popraw nieprawidłowy adres e-mail na liście</translation>
    </message>
    <message>
        <source>The email invitation could not be sent</source>
        <translation>Nie udało się wysłać zaproszenia e-mailem</translation>
    </message>
    <message>
        <source>Sending the email invitation...</source>
        <translation>Wysyłanie zaproszenia e-mailem...</translation>
    </message>
    <message>
        <source>Email invitation was sent</source>
        <translation>Zaproszenie e-mailem zostało wysłane</translation>
    </message>
    <message>
        <source>The email invitation could not be sent, please try again</source>
        <translation>Nie udało się wysłać zaproszenia e-mailem, spróbuj ponownie</translation>
    </message>
    <message>
        <source>Error:  Please send email first or cancel</source>
        <translation>Błąd: najpierw wyślij e-mail lub anuluj</translation>
    </message>
</context>
<context>
    <name>WizardInviteIM</name>
    <message>
        <source>Invite Others By Instant Messenger</source>
        <translation>Zaproś innych przez komunikator</translation>
    </message>
    <message>
        <source>Please follow these Instructions to Invite Others to the Session %1</source>
        <translation>Postępuj zgodnie z tymi instrukcjami, aby zaprosić innych do sesji %1</translation>
    </message>
    <message>
        <source>Please follow these Instructions</source>
        <translation>Postępuj zgodnie z tymi instrukcjami</translation>
    </message>
    <message>
        <source>Open your Instant Messenger and PASTE the &lt;b&gt;Invite Message&lt;/b&gt; from your clipboard.</source>
        <translation>Otwórz komunikator i WKLEJ &lt;b&gt;wiadomość z zaproszeniem&lt;/b&gt; ze schowka.</translation>
    </message>
    <message>
        <source>Prompt guest for name and email</source>
        <translation>Pytaj gościa o imię i e-mail</translation>
    </message>
    <message>
        <source>Provide remote support</source>
        <translation>Zapewnij zdalne wsparcie</translation>
    </message>
    <message>
        <source>Use teleconferencing</source>
        <translation>Użyj telekonferencji</translation>
    </message>
    <message>
        <source>Please join me at %1%2</source>
        <translation>Dołącz do mnie na %1%2</translation>
    </message>
    <message>
        <source>&lt;b&gt;Invite Message&lt;/b&gt; is already in your clipboard:&lt;br /&gt;%1</source>
        <translation>&lt;b&gt;Wiadomość z zaproszeniem&lt;/b&gt; jest już w schowku:&lt;br /&gt;%1</translation>
    </message>
</context>
<context>
    <name>WizardInvitePhone</name>
    <message>
        <source>Invite Others By Telephone</source>
        <translation>Zaproś innych przez telefon</translation>
    </message>
    <message>
        <source>Please follow these Instructions to Invite Others to the Session %1</source>
        <translation>Postępuj zgodnie z tymi instrukcjami, aby zaprosić innych do sesji %1</translation>
    </message>
    <message>
        <source>Please follow these Instructions</source>
        <translation>Postępuj zgodnie z tymi instrukcjami</translation>
    </message>
    <message>
        <source>Please ask your guests to:&lt;ol&gt;&lt;li&gt;&lt;p&gt;Open their web browser and go to &lt;a href=&quot;%1&quot;&gt;%1&lt;/a&gt;&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Now Click on &quot;Join a Session&quot;&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Enter the Access Code: &lt;b&gt;%2&lt;/b&gt;&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Enter their Name as they would like it to show in the Participant List and Email Address&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Check &quot;Remember Me&quot; if they want to avoid retyping this information in future&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Now Click on the &quot;Join&quot; or &quot;Get Remote Support&quot; button to connect to your Session&lt;/p&gt;&lt;/li&gt;%3&lt;/ol&gt;</source>
        <translation>Poproś gości, aby:&lt;ol&gt;&lt;li&gt;&lt;p&gt;Otworzyli przeglądarkę i przeszli na stronę &lt;a href=&quot;%1&quot;&gt;%1&lt;/a&gt;&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Kliknęli „Dołącz do sesji”&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Podali kod dostępu: &lt;b&gt;%2&lt;/b&gt;&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Podali swoją nazwę, tak jak ma być wyświetlana na liście uczestników, oraz adres e-mail&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Zaznaczyli „Zapamiętaj mnie”, jeśli nie chcą ponownie wpisywać tych informacji&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Kliknęli przycisk „Dołącz” lub „Uzyskaj zdalne wsparcie”, aby połączyć się z sesją&lt;/p&gt;&lt;/li&gt;%3&lt;/ol&gt;</translation>
    </message>
</context>
<context>
    <name>WizardInviteSelect</name>
    <message>
        <source>Invite Others</source>
        <translation>Zaproś innych</translation>
    </message>
    <message>
        <source>Select...</source>
        <translation>Wybierz...</translation>
    </message>
    <message>
        <source>How would You like to Invite Others to the Session %1</source>
        <translation>W jaki sposób chcesz zaprosić innych do sesji %1</translation>
    </message>
    <message>
        <source>How would You like to Invite Others</source>
        <translation>W jaki sposób chcesz zaprosić innych</translation>
    </message>
    <message>
        <source>Invite Someone over the &amp;Telephone</source>
        <translation>Zaproś przez &amp;telefon</translation>
    </message>
    <message>
        <source>Invite Someone by &amp;Instant Messenger</source>
        <translation>Zaproś przez &amp;komunikator</translation>
    </message>
    <message>
        <source>Invite Someone by &amp;Email</source>
        <translation>Zaproś przez &amp;e-mail</translation>
    </message>
    <message>
        <source>Available Sessions:</source>
        <translation>Dostępne sesje:</translation>
    </message>
</context>
<context>
    <name>ZB</name>
    <message>
        <source>No sound settings program was found. Install pavucontrol or use your desktop&apos;s sound settings.</source>
        <translation>Nie znaleziono programu ustawień dźwięku. Zainstaluj pavucontrol lub użyj ustawień dźwięku swojego pulpitu.</translation>
    </message>
</context>
<context>
    <name>ZB::BpmnToolBar</name>
    <message>
        <source>Diagrams</source>
        <translation>Diagramy</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Zaznacz</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>Zdarzenia</translation>
    </message>
    <message>
        <source>Start Event</source>
        <translation>Zdarzenie początkowe</translation>
    </message>
    <message>
        <source>Intermediate Event</source>
        <translation>Zdarzenie pośrednie</translation>
    </message>
    <message>
        <source>End Event</source>
        <translation>Zdarzenie końcowe</translation>
    </message>
    <message>
        <source>Activities</source>
        <translation>Czynności</translation>
    </message>
    <message>
        <source>Task Activity</source>
        <translation>Zadanie</translation>
    </message>
    <message>
        <source>Sub Process Activity</source>
        <translation>Podproces</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>Bramka</translation>
    </message>
    <message>
        <source>Connectors</source>
        <translation>Łączniki</translation>
    </message>
    <message>
        <source>Sequence Flow</source>
        <translation>Przepływ sekwencji</translation>
    </message>
    <message>
        <source>Message Flow</source>
        <translation>Przepływ komunikatów</translation>
    </message>
    <message>
        <source>Association Flow</source>
        <translation>Powiązanie</translation>
    </message>
    <message>
        <source>Annotation</source>
        <translation>Adnotacja</translation>
    </message>
    <message>
        <source>Artifacts</source>
        <translation>Artefakty</translation>
    </message>
    <message>
        <source>Data Object</source>
        <translation>Obiekt danych</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Grupa</translation>
    </message>
</context>
<context>
    <name>ZB::BpmnView</name>
    <message>
        <source>BPMN Slide</source>
        <translation>Slajd BPMN</translation>
    </message>
</context>
<context>
    <name>ZB::CAppChooser</name>
    <message>
        <source>%1 Presentation Settings</source>
        <translation>%1 – ustawienia prezentacji</translation>
    </message>
    <message>
        <source>Select an Application to Share:</source>
        <translation>Wybierz aplikację do udostępnienia:</translation>
    </message>
    <message>
        <source>Hidden regions of Shared Applications appear solid Green to Guests</source>
        <translation>Ukryte obszary udostępnianych aplikacji goście widzą jako jednolicie zielone</translation>
    </message>
    <message>
        <source>Select a Monitor to Share:</source>
        <translation>Wybierz monitor do udostępnienia:</translation>
    </message>
    <message>
        <source>    Presentation Quality    </source>
        <translation>    Jakość prezentacji    </translation>
    </message>
    <message>
        <source>&amp;Highest Quality, for high color graphics only (slower)</source>
        <translation>&amp;Najwyższa jakość, tylko dla grafiki o wielu kolorach (wolniej)</translation>
    </message>
    <message>
        <source>High Quality [&amp;default]</source>
        <translation>Wysoka jakość [&amp;domyślnie]</translation>
    </message>
    <message>
        <source>&amp;Medium Quality, limited colors (faster)</source>
        <translation>Ś&amp;rednia jakość, ograniczona liczba kolorów (szybciej)</translation>
    </message>
    <message>
        <source>&amp;Low Quality, black and white (fastest)</source>
        <translation>Ni&amp;ska jakość, czarno-biała (najszybciej)</translation>
    </message>
    <message>
        <source>    Presentation Options    </source>
        <translation>    Opcje prezentacji    </translation>
    </message>
    <message>
        <source>&amp;Show Red Outline when Sharing</source>
        <translation>&amp;Pokazuj czerwoną ramkę podczas udostępniania</translation>
    </message>
    <message>
        <source>&amp;Record when Sharing</source>
        <translation>Nagr&amp;ywaj podczas udostępniania</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Odśwież</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Pulpit</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos;

%3</source>
        <translation>%1: „%2”

%3</translation>
    </message>
    <message>
        <source>Is Shared</source>
        <translation>Jest udostępniana</translation>
    </message>
    <message>
        <source>Is Not Shared</source>
        <translation>Nie jest udostępniana</translation>
    </message>
    <message>
        <source>Select to share</source>
        <translation>Zaznacz, aby udostępnić</translation>
    </message>
    <message>
        <source>All Monitors</source>
        <translation>Wszystkie monitory</translation>
    </message>
    <message>
        <source>Hide this program&apos;s &amp;windows from Guests (they see solid Green)</source>
        <translation>&amp;Ukryj okna tego programu przed gośćmi (widzą jednolitą zieleń)</translation>
    </message>
</context>
<context>
    <name>ZB::CPresentation</name>
    <message>
        <source>Your clicks and keys do not reach the parts of my screen that you see as solid green: they are hidden from you.</source>
        <translation>Twoje kliknięcia i klawisze nie docierają do tych części mojego ekranu, które widzisz jako jednolitą zieleń: są przed tobą ukryte.</translation>
    </message>
    <message>
        <source>My desktop refused a pointer position you sent, so my pointer may not be where you aimed it.</source>
        <translation>Mój pulpit odrzucił wysłaną przez ciebie pozycję wskaźnika, więc mój wskaźnik może nie być tam, gdzie celowałeś.</translation>
    </message>
</context>
<context>
    <name>ZB::ColorPicker</name>
    <message>
        <source>Form</source>
        <translation>Formularz</translation>
    </message>
    <message>
        <source>Secondary Color</source>
        <translation>Kolor dodatkowy</translation>
    </message>
    <message>
        <source>Opacity:</source>
        <translation>Krycie:</translation>
    </message>
    <message>
        <source>Primary Color</source>
        <translation>Kolor podstawowy</translation>
    </message>
    <message>
        <source>Default Colors</source>
        <translation>Kolory domyślne</translation>
    </message>
    <message>
        <source>Swap Colors</source>
        <translation>Zamień kolory</translation>
    </message>
    <message>
        <source>More Colors</source>
        <translation>Więcej kolorów</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Czarny</translation>
    </message>
    <message>
        <source>White</source>
        <translation>Biały</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Czerwony</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Pomarańczowy</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Żółty</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Zielony</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyjan</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Niebieski</translation>
    </message>
    <message>
        <source>Pink</source>
        <translation>Różowy</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Szary</translation>
    </message>
    <message>
        <source>Light Gray</source>
        <translation>Jasnoszary</translation>
    </message>
    <message>
        <source>Dark Red</source>
        <translation>Ciemnoczerwony</translation>
    </message>
    <message>
        <source>Dark Orange</source>
        <translation>Ciemnopomarańczowy</translation>
    </message>
    <message>
        <source>Dark Yellow</source>
        <translation>Ciemnożółty</translation>
    </message>
    <message>
        <source>Dark Green</source>
        <translation>Ciemnozielony</translation>
    </message>
    <message>
        <source>Dark Cyan</source>
        <translation>Ciemny cyjan</translation>
    </message>
    <message>
        <source>Dark Blue</source>
        <translation>Ciemnoniebieski</translation>
    </message>
    <message>
        <source>Dark Pink</source>
        <translation>Ciemnoróżowy</translation>
    </message>
    <message>
        <source>Transparent</source>
        <translation>Przezroczysty</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Karmazynowy</translation>
    </message>
    <message>
        <source>Dark Magenta</source>
        <translation>Ciemnokarmazynowy</translation>
    </message>
    <message>
        <source>Primary Color Opacity</source>
        <translation>Krycie koloru podstawowego</translation>
    </message>
</context>
<context>
    <name>ZB::ColorPickerDropdown</name>
    <message>
        <source>Colorpicker</source>
        <translation>Wybór koloru</translation>
    </message>
    <message>
        <source>No Color</source>
        <translation>Bez koloru</translation>
    </message>
    <message>
        <source>Stop Highlighting</source>
        <translation>Zakończ zakreślanie</translation>
    </message>
</context>
<context>
    <name>ZB::Document</name>
    <message>
        <source>Not all of the dropped items couldn&apos;t be processed into images.
Please only drop image files.</source>
        <translation>Nie wszystkie upuszczone elementy udało się przetworzyć na obrazy.
Upuszczaj tylko pliki obrazów.</translation>
    </message>
    <message>
        <source>Error dropping</source>
        <translation>Błąd upuszczania</translation>
    </message>
</context>
<context>
    <name>ZB::DocumentToolBar</name>
    <message>
        <source>Triangle</source>
        <translation>Trójkąt</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Kwadrat</translation>
    </message>
    <message>
        <source>Pentagon</source>
        <translation>Pięciokąt</translation>
    </message>
    <message>
        <source>Hexagon</source>
        <translation>Sześciokąt</translation>
    </message>
    <message>
        <source>Heptagon</source>
        <translation>Siedmiokąt</translation>
    </message>
    <message>
        <source>Octagon</source>
        <translation>Ośmiokąt</translation>
    </message>
    <message>
        <source>Paint</source>
        <translation>Malowanie</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Zaznacz</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Elipsa</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <translation>Prostokąt</translation>
    </message>
    <message>
        <source>Regular Polygon</source>
        <translation>Wielokąt foremny</translation>
    </message>
    <message>
        <source>Freehand Polygon</source>
        <translation>Wielokąt odręczny</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Linia</translation>
    </message>
    <message>
        <source>Arrow</source>
        <translation>Strzałka</translation>
    </message>
    <message>
        <source>Brush</source>
        <translation>Pędzel</translation>
    </message>
    <message>
        <source>Highlighter</source>
        <translation>Zakreślacz</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Tekst</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Obraz</translation>
    </message>
    <message>
        <source>Screen Capture</source>
        <translation>Zrzut ekranu</translation>
    </message>
    <message>
        <source>Outline</source>
        <translation>Kontur</translation>
    </message>
    <message>
        <source>Filled</source>
        <translation>Wypełniony</translation>
    </message>
    <message>
        <source>Solid</source>
        <translation>Jednolity</translation>
    </message>
</context>
<context>
    <name>ZB::GraphicsScene</name>
    <message>
        <source>The pasted contents are larger than the slide.
 Do you want to enlarge the slide to fit the contents
 or scale the contents to fit the slide?</source>
        <translation>Wklejona zawartość jest większa niż slajd.
 Czy chcesz powiększyć slajd, aby zmieścić zawartość,
 czy przeskalować zawartość, aby zmieściła się na slajdzie?</translation>
    </message>
    <message>
        <source>Slide not large enough</source>
        <translation>Slajd jest za mały</translation>
    </message>
    <message>
        <source>Enlarge Slide</source>
        <translation>Powiększ slajd</translation>
    </message>
    <message>
        <source>Scale Contents</source>
        <translation>Przeskaluj zawartość</translation>
    </message>
</context>
<context>
    <name>ZB::Overlay</name>
    <message>
        <source>Sharing outline</source>
        <translation>Obramowanie udostępniania</translation>
    </message>
</context>
<context>
    <name>ZB::PointerDialog</name>
    <message>
        <source>Pointers</source>
        <translation>Wskaźniki</translation>
    </message>
    <message>
        <source>My Pointer</source>
        <translation>Mój wskaźnik</translation>
    </message>
    <message>
        <source>Click to Point</source>
        <translation>Kliknij, aby wskazać</translation>
    </message>
    <message>
        <source>Follows Mouse</source>
        <translation>Podąża za myszą</translation>
    </message>
    <message>
        <source>Guest Pointers</source>
        <translation>Wskaźniki gości</translation>
    </message>
    <message>
        <source>Visible to me</source>
        <translation>Widoczne dla mnie</translation>
    </message>
    <message>
        <source>Visible to others</source>
        <translation>Widoczne dla innych</translation>
    </message>
    <message>
        <source>Do not display names with Pointer</source>
        <translation>Nie wyświetlaj nazw przy wskaźniku</translation>
    </message>
    <message>
        <source>Display names with Pointer</source>
        <translation>Wyświetlaj nazwy przy wskaźniku</translation>
    </message>
    <message>
        <source>Lock Pointers</source>
        <translation>Zablokuj wskaźniki</translation>
    </message>
    <message>
        <source>Clear Pointers</source>
        <translation>Wyczyść wskaźniki</translation>
    </message>
    <message>
        <source>Set as Default</source>
        <translation>Ustaw jako domyślne</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Przywróć domyślne</translation>
    </message>
</context>
<context>
    <name>ZB::ResetDialog</name>
    <message>
        <source>Reset</source>
        <translation>Resetuj</translation>
    </message>
    <message>
        <source>Toolbar Settings</source>
        <translation>Ustawienia pasków narzędzi</translation>
    </message>
    <message>
        <source>Reset Color Toolbar to Default Colors</source>
        <translation>Przywróć domyślne kolory paska kolorów</translation>
    </message>
    <message>
        <source>Reset Highlighter Toolbar to Default Colors</source>
        <translation>Przywróć domyślne kolory paska zakreślacza</translation>
    </message>
    <message>
        <source>Reset Tools Toolbar to Default Tools Settings</source>
        <translation>Przywróć domyślne ustawienia paska narzędzi</translation>
    </message>
    <message>
        <source>Toolbar Locations</source>
        <translation>Położenie pasków narzędzi</translation>
    </message>
    <message>
        <source>Reset All to Default Locations</source>
        <translation>Przywróć wszystkie domyślne położenia</translation>
    </message>
    <message>
        <source>Reset All to Default Colors, Settings and Locations</source>
        <translation>Przywróć wszystkie domyślne kolory, ustawienia i położenia</translation>
    </message>
</context>
<context>
    <name>ZB::ResizeCanvasDialog</name>
    <message>
        <source>Resize Canvas</source>
        <translation>Zmiana rozmiaru płótna</translation>
    </message>
    <message>
        <source>Resize</source>
        <translation>Zmień rozmiar</translation>
    </message>
    <message>
        <source>Fit to Whiteboard Contents</source>
        <translation>Dopasuj do zawartości tablicy</translation>
    </message>
    <message>
        <source>By Percentage:</source>
        <translation>Procentowo:</translation>
    </message>
    <message>
        <source>By Size:</source>
        <translation>Według rozmiaru:</translation>
    </message>
    <message>
        <source>pixels</source>
        <translation>pikseli</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Szerokość:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Wysokość:</translation>
    </message>
    <message>
        <source>Apply to All Slides</source>
        <translation>Zastosuj do wszystkich slajdów</translation>
    </message>
    <message>
        <source>Make Default</source>
        <translation>Ustaw jako domyślny</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Podsumowanie</translation>
    </message>
    <message>
        <source>Original Size:</source>
        <translation>Oryginalny rozmiar:</translation>
    </message>
    <message>
        <source>New Size:</source>
        <translation>Nowy rozmiar:</translation>
    </message>
    <message>
        <source>Default Size:</source>
        <translation>Domyślny rozmiar:</translation>
    </message>
    <message>
        <source>Default canvas size set to </source>
        <translation>Domyślny rozmiar płótna ustawiono na </translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Własny</translation>
    </message>
</context>
<context>
    <name>ZB::RotateDialog</name>
    <message>
        <source>Custom Rotation</source>
        <translation>Obrót o dowolny kąt</translation>
    </message>
    <message>
        <source>Angle (Degrees)</source>
        <translation>Kąt (stopnie)</translation>
    </message>
    <message>
        <source>Hint: hold shift key to snap to 15° increments </source>
        <translation>Wskazówka: przytrzymaj Shift, aby obracać co 15° </translation>
    </message>
</context>
<context>
    <name>ZB::ScreenCaptureWidget</name>
    <message>
        <source>Accept (Return)</source>
        <translation>Akceptuj (Enter)</translation>
    </message>
    <message>
        <source>Cancel (Escape)</source>
        <translation>Anuluj (Escape)</translation>
    </message>
</context>
<context>
    <name>ZB::SharedWhiteBoard</name>
    <message>
        <source>Width</source>
        <translation>Szerokość</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Wysokość</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Okno</translation>
    </message>
    <message>
        <source>Not initialized</source>
        <translation>Nie zainicjowano</translation>
    </message>
    <message>
        <source>Whiteboard</source>
        <translation>Tablica</translation>
    </message>
    <message>
        <source>New Slide</source>
        <translation>Nowy slajd</translation>
    </message>
    <message>
        <source>Start Sharing Whiteboard</source>
        <translation>Rozpocznij udostępnianie tablicy</translation>
    </message>
    <message>
        <source>&amp;Start Sharing Whiteboard</source>
        <translation>&amp;Rozpocznij udostępnianie tablicy</translation>
    </message>
    <message>
        <source>Ctrl+Shift+F12</source>
        <translation>Ctrl+Shift+F12</translation>
    </message>
    <message>
        <source>Meta+Shift+F12</source>
        <translation>Meta+Shift+F12</translation>
    </message>
    <message>
        <source>Close workbook</source>
        <translation>Zamknij zeszyt</translation>
    </message>
    <message>
        <source>You will lose all unsaved changes if the workbooks are closed.
Do you want to save the workbooks?</source>
        <translation>Jeśli zamkniesz zeszyty, utracisz wszystkie niezapisane zmiany.
Czy chcesz zapisać zeszyty?</translation>
    </message>
    <message>
        <source>Cannot Paste</source>
        <translation>Nie można wkleić</translation>
    </message>
    <message>
        <source>Cannot paste the information from the clipboard.</source>
        <translation>Nie można wkleić danych ze schowka.</translation>
    </message>
    <message>
        <source>Images (*.png *.jpg *.jpeg *.bmp *.gif *.tiff *.svg *.mng)</source>
        <translation>Obrazy (*.png *.jpg *.jpeg *.bmp *.gif *.tiff *.svg *.mng)</translation>
    </message>
    <message>
        <source>Add Image</source>
        <translation>Dodaj obraz</translation>
    </message>
    <message>
        <source>New Background Image</source>
        <translation>Nowy obraz tła</translation>
    </message>
    <message>
        <source>There is no image on the clipboard to paste into the background.</source>
        <translation>W schowku nie ma obrazu, który można wkleić jako tło.</translation>
    </message>
    <message>
        <source>*.png;;*.jpg;;*.jpeg;;*.bmp</source>
        <translation>*.png;;*.jpg;;*.jpeg;;*.bmp</translation>
    </message>
    <message>
        <source>Error Saving Image</source>
        <translation>Błąd zapisu obrazu</translation>
    </message>
    <message>
        <source>There was an error saving the slide as in the selected format.</source>
        <translation>Wystąpił błąd podczas zapisywania slajdu w wybranym formacie.</translation>
    </message>
    <message>
        <source>Colors</source>
        <translation>Kolory</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Właściwości</translation>
    </message>
    <message>
        <source>Font:</source>
        <translation>Czcionka:</translation>
    </message>
    <message>
        <source>Font Family</source>
        <translation>Rodzina czcionek</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Rozmiar:</translation>
    </message>
    <message>
        <source>Font Size</source>
        <translation>Rozmiar czcionki</translation>
    </message>
    <message>
        <source>Style:</source>
        <translation>Styl:</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>Pogrubienie</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>Kursywa</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>Podkreślenie</translation>
    </message>
    <message>
        <source>Strikethrough</source>
        <translation>Przekreślenie</translation>
    </message>
    <message>
        <source>Alignment:</source>
        <translation>Wyrównanie:</translation>
    </message>
    <message>
        <source>Align Left</source>
        <translation>Wyrównaj do lewej</translation>
    </message>
    <message>
        <source>Align Center</source>
        <translation>Wyśrodkuj</translation>
    </message>
    <message>
        <source>Align Right</source>
        <translation>Wyrównaj do prawej</translation>
    </message>
    <message>
        <source>Justified</source>
        <translation>Wyjustowany</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Szerokość:</translation>
    </message>
    <message>
        <source>Pen line width</source>
        <translation>Grubość linii pióra</translation>
    </message>
    <message>
        <source>Sides:</source>
        <translation>Boki:</translation>
    </message>
    <message>
        <source>Number of polygon&apos;s sides</source>
        <translation>Liczba boków wielokąta</translation>
    </message>
    <message>
        <source>Outline</source>
        <translation>Kontur</translation>
    </message>
    <message>
        <source>Filled</source>
        <translation>Wypełniony</translation>
    </message>
    <message>
        <source>Solid</source>
        <translation>Jednolity</translation>
    </message>
    <message>
        <source>Fill style</source>
        <translation>Styl wypełnienia</translation>
    </message>
    <message>
        <source>Open Document</source>
        <translation>Otwórz dokument</translation>
    </message>
    <message>
        <source>Zorbeth files (*.zbd);; Zorbeth backup files (*.bak)</source>
        <translation>Pliki Zorbeth (*.zbd);; Kopie zapasowe Zorbeth (*.bak)</translation>
    </message>
    <message>
        <source>Workbook already open</source>
        <translation>Zeszyt jest już otwarty</translation>
    </message>
    <message>
        <source>The workbook is already open in the Whiteboard.</source>
        <translation>Ten zeszyt jest już otwarty na tablicy.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Błąd</translation>
    </message>
    <message>
        <source>The target file isn&apos;t in the correct format</source>
        <translation>Plik docelowy ma nieprawidłowy format</translation>
    </message>
    <message>
        <source>Save Document</source>
        <translation>Zapisz dokument</translation>
    </message>
    <message>
        <source>Zorbeth files (*.zbd)</source>
        <translation>Pliki Zorbeth (*.zbd)</translation>
    </message>
    <message>
        <source>Confirm Save</source>
        <translation>Potwierdź zapis</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 już istnieje.
Czy chcesz go zastąpić?</translation>
    </message>
    <message>
        <source>Backup error</source>
        <translation>Błąd kopii zapasowej</translation>
    </message>
    <message>
        <source>Couldn&apos;t backup the file before saving.
Continue saving without a backup?</source>
        <translation>Nie udało się utworzyć kopii zapasowej pliku przed zapisem.
Kontynuować zapis bez kopii zapasowej?</translation>
    </message>
    <message>
        <source>File error</source>
        <translation>Błąd pliku</translation>
    </message>
    <message>
        <source>Failed to save to %1</source>
        <translation>Nie udało się zapisać do %1</translation>
    </message>
    <message>
        <source>A picture the slides use is missing.</source>
        <translation>Brakuje obrazu używanego na slajdach.</translation>
    </message>
    <message>
        <source>Shared Slide</source>
        <translation>Wspólny slajd</translation>
    </message>
    <message>
        <source>Can&apos;t Print Workbook</source>
        <translation>Nie można wydrukować zeszytu</translation>
    </message>
    <message>
        <source>You do not have permission to print this workbook.</source>
        <translation>Nie masz uprawnień do drukowania tego zeszytu.</translation>
    </message>
    <message>
        <source>Pointers Locked</source>
        <translation>Wskaźniki zablokowane</translation>
    </message>
    <message>
        <source>Pointers Unlocked</source>
        <translation>Wskaźniki odblokowane</translation>
    </message>
    <message>
        <source>Pause Sharing Whiteboard</source>
        <translation>Wstrzymaj udostępnianie tablicy</translation>
    </message>
    <message>
        <source>Pau&amp;se Sharing Whiteboard</source>
        <translation>&amp;Wstrzymaj udostępnianie tablicy</translation>
    </message>
    <message>
        <source>Take Presentation</source>
        <translation>Przejmij prezentację</translation>
    </message>
    <message>
        <source>Take Pre&amp;sentation</source>
        <translation>Przejmij &amp;prezentację</translation>
    </message>
    <message>
        <source>Not Connected</source>
        <translation>Brak połączenia</translation>
    </message>
    <message>
        <source>Client Not Compatible</source>
        <translation>Niezgodny klient</translation>
    </message>
    <message>
        <source>Please upgrade your client and reconnect</source>
        <translation>Zaktualizuj program i połącz się ponownie</translation>
    </message>
    <message>
        <source>Cannot be presenter</source>
        <translation>Nie można zostać prezenterem</translation>
    </message>
    <message>
        <source>Shared Whiteboard</source>
        <translation>Wspólna tablica</translation>
    </message>
    <message>
        <source>Take Presentation?</source>
        <translation>Przejąć prezentację?</translation>
    </message>
    <message>
        <source>There is another user presenting.
Do you want to present instead?</source>
        <translation>Prezentuje inny użytkownik.
Czy chcesz prezentować zamiast niego?</translation>
    </message>
    <message>
        <source>Resume Sharing Whiteboard</source>
        <translation>Wznów udostępnianie tablicy</translation>
    </message>
    <message>
        <source>Re&amp;sume Sharing Whiteboard</source>
        <translation>Wz&amp;nów udostępnianie tablicy</translation>
    </message>
    <message>
        <source>Remove All</source>
        <translation>Usuń wszystko</translation>
    </message>
    <message>
        <source>This action will remove everything on the slide and cannot be undone.
Do you want to continue?</source>
        <translation>Ta czynność usunie wszystko ze slajdu i nie można jej cofnąć.
Czy chcesz kontynuować?</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Powiększenie</translation>
    </message>
    <message>
        <source>Guest</source>
        <comment>the name of a participant who gave none</comment>
        <translation>Gość</translation>
    </message>
</context>
<context>
    <name>ZB::TextEdit</name>
    <message>
        <source>Text Editor</source>
        <translation>Edytor tekstu</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Gotowe</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Tekst</translation>
    </message>
</context>
<context>
    <name>ZB::TextMiniToolbar</name>
    <message>
        <source>Form</source>
        <translation>Formularz</translation>
    </message>
    <message>
        <source>Text Color</source>
        <translation>Kolor tekstu</translation>
    </message>
    <message>
        <source>Font Size</source>
        <translation>Rozmiar czcionki</translation>
    </message>
    <message>
        <source>Highlighter Color</source>
        <translation>Kolor zakreślenia</translation>
    </message>
    <message>
        <source>Highlighter</source>
        <translation>Zakreślacz</translation>
    </message>
    <message>
        <source>Strike out</source>
        <translation>Przekreślenie</translation>
    </message>
    <message>
        <source>Alignment</source>
        <translation>Wyrównanie</translation>
    </message>
    <message>
        <source>Align Left</source>
        <translation>Wyrównaj do lewej</translation>
    </message>
    <message>
        <source>Align Center</source>
        <translation>Wyśrodkuj</translation>
    </message>
    <message>
        <source>Align Right</source>
        <translation>Wyrównaj do prawej</translation>
    </message>
    <message>
        <source>Justify</source>
        <translation>Wyjustuj</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>Pogrubienie</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>Kursywa</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>Podkreślenie</translation>
    </message>
    <message>
        <source>Font Family</source>
        <translation>Rodzina czcionek</translation>
    </message>
</context>
<context>
    <name>ZB::Workbook</name>
    <message>
        <source>Delete Slide</source>
        <translation>Usuń slajd</translation>
    </message>
    <message>
        <source>Rename Slide</source>
        <translation>Zmień nazwę slajdu</translation>
    </message>
    <message>
        <source>Duplicate Slide</source>
        <translation>Duplikuj slajd</translation>
    </message>
    <message>
        <source>Shared Slide</source>
        <translation>Wspólny slajd</translation>
    </message>
    <message>
        <source>Confirm resizing</source>
        <translation>Potwierdź zmianę rozmiaru</translation>
    </message>
    <message>
        <source>Some parts of the shapes on the slides will be hidden if the slides are resized.
Do you want to resize anyway?</source>
        <translation>Jeśli zmienisz rozmiar slajdów, niektóre części kształtów zostaną ukryte.
Czy mimo to zmienić rozmiar?</translation>
    </message>
    <message>
        <source>Cannot undo</source>
        <translation>Nie można cofnąć</translation>
    </message>
    <message>
        <source>Deleting the slide cannot be undone.
Do you want to continue?</source>
        <translation>Usunięcia slajdu nie można cofnąć.
Czy chcesz kontynuować?</translation>
    </message>
    <message>
        <source>New Slide Name</source>
        <translation>Nowa nazwa slajdu</translation>
    </message>
    <message>
        <source>New Name:</source>
        <translation>Nowa nazwa:</translation>
    </message>
    <message>
        <source>Error saving file</source>
        <translation>Błąd zapisu pliku</translation>
    </message>
    <message>
        <source>Failed to save the slide</source>
        <translation>Nie udało się zapisać slajdu</translation>
    </message>
</context>
<context>
    <name>ZB::WorkbookBar</name>
    <message>
        <source>Close workbook</source>
        <translation>Zamknij zeszyt</translation>
    </message>
    <message>
        <source>You will lose all unsaved changes if the workbook is closed.
Do you want to save the workbook?</source>
        <translation>Jeśli zamkniesz zeszyt, utracisz wszystkie niezapisane zmiany.
Czy chcesz zapisać zeszyt?</translation>
    </message>
</context>
<context>
    <name>ZB::ZbViewer</name>
    <message>
        <source>00:00</source>
        <translation>00:00</translation>
    </message>
    <message>
        <source>Play From Beginning</source>
        <translation>Odtwórz od początku</translation>
    </message>
    <message>
        <source>Step Back</source>
        <translation>Krok wstecz</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Odtwórz</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Zatrzymaj</translation>
    </message>
    <message>
        <source>Step Forward</source>
        <translation>Krok naprzód</translation>
    </message>
    <message>
        <source>Goto End</source>
        <translation>Przejdź na koniec</translation>
    </message>
    <message>
        <source>Play Duration</source>
        <translation>Czas odtwarzania</translation>
    </message>
    <message>
        <source>Resume Play</source>
        <translation>Wznów odtwarzanie</translation>
    </message>
    <message>
        <source>Pause Play</source>
        <translation>Wstrzymaj odtwarzanie</translation>
    </message>
    <message>
        <source>Playback Position</source>
        <translation>Pozycja odtwarzania</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Wstrzymano</translation>
    </message>
    <message>
        <source>Session: &apos;%1&apos;</source>
        <translation>Sesja: „%1”</translation>
    </message>
    <message>
        <source>&apos;%1&apos;</source>
        <translation>„%1”</translation>
    </message>
    <message>
        <source>Show Normal</source>
        <translation>Pokaż normalnie</translation>
    </message>
    <message>
        <source>Show Scaled</source>
        <translation>Pokaż przeskalowane</translation>
    </message>
    <message>
        <source>Scaled</source>
        <translation>Przeskalowany</translation>
    </message>
    <message>
        <source>View Locked</source>
        <translation>Widok zablokowany</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normalny</translation>
    </message>
    <message>
        <source>View Unlocked</source>
        <translation>Widok odblokowany</translation>
    </message>
</context>
<context>
    <name>ZB::titlebar</name>
    <message>
        <source>Minimize</source>
        <translation>Minimalizuj</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Przywróć</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maksymalizuj</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zamknij</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
</context>
<context>
    <name>Zb</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Zapisz</translation>
    </message>
    <message>
        <source>Save All</source>
        <translation>Zapisz wszystko</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Otwórz</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Tak</translation>
    </message>
    <message>
        <source>Yes To All</source>
        <translation>Tak na wszystkie</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>No To All</source>
        <translation>Nie na wszystkie</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Przerwij</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Ponów</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignoruj</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zamknij</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Odrzuć</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Pomoc</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Zastosuj</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Resetuj</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Przywróć domyślne</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <source>&lt; 1 sec</source>
        <translation>&lt; 1 s</translation>
    </message>
    <message>
        <source>Guest</source>
        <comment>the name of a participant who gave none</comment>
        <translation>Gość</translation>
    </message>
    <message numerus="yes">
        <source>%n days %1</source>
        <comment>a duration; %1 the hours</comment>
        <translation>
            <numerusform>%n dzień %1</numerusform>
            <numerusform>%n dni %1</numerusform>
            <numerusform>%n dni %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n secs</source>
        <comment>a duration</comment>
        <translation>
            <numerusform>%n s</numerusform>
            <numerusform>%n s</numerusform>
            <numerusform>%n s</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n mins %1</source>
        <comment>a duration; %1 the seconds</comment>
        <translation>
            <numerusform>%n min %1</numerusform>
            <numerusform>%n min %1</numerusform>
            <numerusform>%n min %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hours %1</source>
        <comment>a duration; %1 the minutes</comment>
        <translation>
            <numerusform>%n godz. %1</numerusform>
            <numerusform>%n godz. %1</numerusform>
            <numerusform>%n godz. %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZbConnection</name>
    <message>
        <source>Could not open %1 for writing because it may already be in use by another application or insufficient file permissions.</source>
        <translation>Nie można otworzyć %1 do zapisu, ponieważ plik może być używany przez inną aplikację lub brakuje uprawnień do pliku.</translation>
    </message>
    <message>
        <source>Could not open %1 because it may already be in use by another application or insufficient file permissions.</source>
        <translation>Nie można otworzyć %1, ponieważ plik może być używany przez inną aplikację lub brakuje uprawnień do pliku.</translation>
    </message>
    <message>
        <source>There is no room left in %1: the disk, or your share of it, is full.</source>
        <translation>Brak miejsca w %1: dysk lub przydzielona Ci jego część jest pełna.</translation>
    </message>
</context>
<context>
    <name>ZbHelpPanel</name>
    <message>
        <source>Please Complete Account Setup.</source>
        <translation>Dokończ konfigurację konta.</translation>
    </message>
    <message>
        <source>Setup My Account</source>
        <translation>Skonfiguruj moje konto</translation>
    </message>
    <message>
        <source>Please Create a Session.</source>
        <translation>Utwórz sesję.</translation>
    </message>
    <message>
        <source>Add New Session</source>
        <translation>Dodaj nową sesję</translation>
    </message>
</context>
<context>
    <name>ZbProgressBar</name>
    <message>
        <source>Uploaded</source>
        <translation>Wysłano</translation>
    </message>
    <message>
        <source>Downloaded</source>
        <translation>Pobrano</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>Wysyłanie nie powiodło się</translation>
    </message>
    <message>
        <source>Download Failed</source>
        <translation>Pobieranie nie powiodło się</translation>
    </message>
</context>
<context>
    <name>ZbProgressBarClass</name>
    <message>
        <source>Progress</source>
        <translation>Postęp</translation>
    </message>
    <message>
        <source>na</source>
        <translation>b.d.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Zatrzymaj</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Otwórz plik</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ZbState</name>
    <message>
        <source>A link asks to change whether your desktop is shared automatically when you host a session. Allow this change?</source>
        <translation>Link prosi o zmianę ustawienia, czy pulpit ma być automatycznie udostępniany, gdy prowadzisz sesję. Zezwolić na tę zmianę?</translation>
    </message>
    <message>
        <source>A link asks to accept support, remote-control and presentation requests in its session automatically, without asking you. Allow this?</source>
        <translation>Link prosi o automatyczne akceptowanie w jego sesji próśb o wsparcie, zdalne sterowanie i prezentację, bez pytania Ciebie. Zezwolić na to?</translation>
    </message>
    <message>
        <source>A link asks to start the program minimised. Allow this?</source>
        <translation>Link prosi o uruchomienie programu w postaci zminimalizowanej. Zezwolić na to?</translation>
    </message>
    <message>
        <source>A link asks to switch to the default account profile. Switch now?</source>
        <translation>Link prosi o przełączenie na domyślny profil konta. Przełączyć teraz?</translation>
    </message>
    <message>
        <source>A link asks to switch to the account profile &quot;%1&quot;. Switch now?</source>
        <translation>Link prosi o przełączenie na profil konta „%1”. Przełączyć teraz?</translation>
    </message>
    <message>
        <source>The link&apos;s account profile then uses the service at %1 instead of %2. Use the service at %1?</source>
        <translation>Profil konta z linku będzie wtedy używał serwisu pod adresem %1 zamiast %2. Użyć serwisu pod adresem %1?</translation>
    </message>
    <message>
        <source>Forcing all data calls to: %1</source>
        <translation>Wszystkie połączenia danych kierowane do: %1</translation>
    </message>
    <message>
        <source>Clearing forced data server</source>
        <translation>Usuwanie wymuszonego serwera danych</translation>
    </message>
    <message>
        <source>Forcing all data calls to session guid: %1</source>
        <translation>Wszystkie połączenia danych kierowane do sesji o identyfikatorze: %1</translation>
    </message>
    <message>
        <source>Clearing forced data guid</source>
        <translation>Usuwanie wymuszonego identyfikatora danych</translation>
    </message>
    <message>
        <source>telarix:&lt;number&gt;|&lt;options&gt;&lt;br /&gt;<byte value="xd"/>
&lt;br /&gt;<byte value="xd"/>
Where options are:&lt;br /&gt;<byte value="xd"/>
%1</source>
        <translation>telarix:&lt;number&gt;|&lt;options&gt;&lt;br /&gt;<byte value="xd"/>
&lt;br /&gt;<byte value="xd"/>
Gdzie opcje to:&lt;br /&gt;<byte value="xd"/>
%1</translation>
    </message>
</context>
<context>
    <name>ZbStateEngine</name>
    <message>
        <source>N/A</source>
        <translation>nd.</translation>
    </message>
</context>
<context>
    <name>ZbSystemTray</name>
    <message>
        <source>&amp;Hide</source>
        <translation>&amp;Ukryj</translation>
    </message>
    <message>
        <source>S&amp;how</source>
        <translation>Po&amp;każ</translation>
    </message>
    <message>
        <source>&amp;Join</source>
        <translation>&amp;Dołącz</translation>
    </message>
    <message>
        <source>Disconnect Myself</source>
        <translation>Odłącz mnie</translation>
    </message>
    <message>
        <source>Disconnect All</source>
        <translation>Rozłącz wszystkich</translation>
    </message>
    <message>
        <source>&amp;Annotate</source>
        <translation>&amp;Adnotacje</translation>
    </message>
    <message>
        <source>&amp;Start Presentation</source>
        <translation>&amp;Rozpocznij prezentację</translation>
    </message>
    <message>
        <source>&amp;Pause Presentation</source>
        <translation>&amp;Wstrzymaj prezentację</translation>
    </message>
    <message>
        <source>&amp;Resume Presentation</source>
        <translation>Wznów prez&amp;entację</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Zakończ</translation>
    </message>
    <message>
        <source>&amp;Host...</source>
        <translation>&amp;Poprowadź...</translation>
    </message>
</context>
<context>
    <name>ZbTextBrowser</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopiuj</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>Zaznacz &amp;wszystko</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Drukuj...</translation>
    </message>
    <message>
        <source>Save to File...</source>
        <translation>Zapisz do pliku...</translation>
    </message>
    <message>
        <source>Save Selection to File...</source>
        <translation>Zapisz zaznaczenie do pliku...</translation>
    </message>
    <message>
        <source>Change Font...</source>
        <translation>Zmień czcionkę...</translation>
    </message>
    <message>
        <source>Print Chat</source>
        <translation>Drukuj czat</translation>
    </message>
    <message>
        <source>Text Only (*.txt)</source>
        <translation>Tylko tekst (*.txt)</translation>
    </message>
    <message>
        <source>HTML version (*.htm *.html)</source>
        <translation>Wersja HTML (*.htm *.html)</translation>
    </message>
    <message>
        <source>PDF version (*.pdf)</source>
        <translation>Wersja PDF (*.pdf)</translation>
    </message>
    <message>
        <source>The chat could not be saved to %1.</source>
        <translation>Nie udało się zapisać czatu do %1.</translation>
    </message>
    <message>
        <source>The chat could not be saved to %1: %2</source>
        <translation>Nie udało się zapisać czatu do %1: %2</translation>
    </message>
    <message>
        <source>Text Options</source>
        <translation>Opcje tekstu</translation>
    </message>
</context>
<context>
    <name>ZbUpdater</name>
    <message>
        <source>The update package has not been verified and is not installed.</source>
        <translation>Pakiet aktualizacji nie został zweryfikowany i nie został zainstalowany.</translation>
    </message>
    <message>
        <source>Upgrade failed. Please try again.</source>
        <translation>Aktualizacja nie powiodła się. Spróbuj ponownie.</translation>
    </message>
    <message>
        <source>A new version of %1 (%2) is available. This installation cannot be updated from here; the download page opens in your browser.</source>
        <translation>Dostępna jest nowa wersja %1 (%2). Tej instalacji nie można zaktualizować z tego miejsca; strona pobierania otworzy się w przeglądarce.</translation>
    </message>
    <message>
        <source>A new version of %1 (%2) is announced without a usable size. It is not downloaded.</source>
        <translation>Ogłoszono nową wersję %1 (%2) bez prawidłowego rozmiaru. Nie zostanie pobrana.</translation>
    </message>
    <message>
        <source>New Update Available</source>
        <translation>Dostępna nowa aktualizacja</translation>
    </message>
    <message>
        <source>Downloading %1 version %2</source>
        <translation>Pobieranie %1 w wersji %2</translation>
    </message>
    <message>
        <source>You have the latest version of</source>
        <translation>Masz najnowszą wersję programu</translation>
    </message>
    <message>
        <source>Latest version</source>
        <translation>Najnowsza wersja</translation>
    </message>
    <message>
        <source>Your version</source>
        <translation>Twoja wersja</translation>
    </message>
    <message>
        <source>Could not check for a new version of %1.</source>
        <translation>Nie udało się sprawdzić dostępności nowej wersji %1.</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>Pobieranie nie powiodło się</translation>
    </message>
    <message>
        <source>Please try again</source>
        <translation>Spróbuj ponownie</translation>
    </message>
    <message>
        <source>The update cannot be downloaded: no private folder for it.</source>
        <translation>Nie można pobrać aktualizacji: brak prywatnego folderu na nią.</translation>
    </message>
    <message>
        <source>The update package does not hold the program.</source>
        <translation>Pakiet aktualizacji nie zawiera programu.</translation>
    </message>
    <message>
        <source>The update was not installed.</source>
        <translation>Aktualizacja nie została zainstalowana.</translation>
    </message>
    <message>
        <source>Upgrade failed. A folder for %1 cannot be made.</source>
        <translation>Aktualizacja nie powiodła się. Nie można utworzyć folderu dla %1.</translation>
    </message>
    <message>
        <source>Upgrade failed. %1 cannot be replaced.</source>
        <translation>Aktualizacja nie powiodła się. Nie można zastąpić %1.</translation>
    </message>
    <message>
        <source>Upgrade failed. The client is still running.</source>
        <translation>Aktualizacja nie powiodła się. Program nadal działa.</translation>
    </message>
    <message>
        <source>Upgrade failed. The update package does not lie in a private folder.</source>
        <translation>Aktualizacja nie powiodła się. Pakiet aktualizacji nie znajduje się w prywatnym folderze.</translation>
    </message>
    <message>
        <source>Upgrade failed. An earlier installation has not ended.</source>
        <translation>Aktualizacja nie powiodła się. Wcześniejsza instalacja nie została zakończona.</translation>
    </message>
    <message>
        <source>Upgrade failed. %1</source>
        <translation>Aktualizacja nie powiodła się. %1</translation>
    </message>
    <message>
        <source>Upgrade failed. The install folder cannot be updated from here.</source>
        <translation>Aktualizacja nie powiodła się. Folderu instalacji nie można zaktualizować z tego miejsca.</translation>
    </message>
    <message>
        <source>Upgrade failed. The update package does not hold the program.</source>
        <translation>Aktualizacja nie powiodła się. Pakiet aktualizacji nie zawiera programu.</translation>
    </message>
    <message>
        <source>Upgrade failed. In the install folder, a link or a file stands where a folder belongs: %1</source>
        <translation>Aktualizacja nie powiodła się. W folderze instalacji w miejscu folderu znajduje się link lub plik: %1</translation>
    </message>
    <message>
        <source>The update package cannot be unpacked.</source>
        <translation>Nie można rozpakować pakietu aktualizacji.</translation>
    </message>
    <message>
        <source>The update was installed, but the new version did not start.</source>
        <translation>Aktualizacja została zainstalowana, ale nowa wersja się nie uruchomiła.</translation>
    </message>
    <message>
        <source>The journal of an interrupted update cannot be read, and no update can be installed until it is removed: %1</source>
        <translation>Nie można odczytać dziennika przerwanej aktualizacji; żadnej aktualizacji nie można zainstalować, dopóki nie zostanie on usunięty: %1</translation>
    </message>
    <message>
        <source>An update was interrupted, and its journal cannot be read: some of the program&apos;s files may be new and some old. The next update goes ahead and replaces them. The copies the update made are kept in %1; remove that folder once the program works.</source>
        <translation>Aktualizacja została przerwana, a jej dziennika nie można odczytać: niektóre pliki programu mogą być nowe, a inne stare. Następna aktualizacja zostanie przeprowadzona i je zastąpi. Kopie wykonane przez aktualizację są przechowywane w %1; usuń ten folder, gdy program będzie działał poprawnie.</translation>
    </message>
    <message>
        <source>An update was interrupted before it changed any file; the installed version is as it was.</source>
        <translation>Aktualizacja została przerwana, zanim zmieniła jakikolwiek plik; zainstalowana wersja pozostała bez zmian.</translation>
    </message>
    <message>
        <source>An interrupted update was completed.</source>
        <translation>Przerwana aktualizacja została dokończona.</translation>
    </message>
    <message>
        <source>An interrupted update cannot be undone: %1 cannot be put back.</source>
        <translation>Nie można cofnąć przerwanej aktualizacji: nie można przywrócić %1.</translation>
    </message>
    <message>
        <source>The update was interrupted; the previous version was put back.</source>
        <translation>Aktualizacja została przerwana; przywrócono poprzednią wersję.</translation>
    </message>
    <message>
        <source>The update package is valid.</source>
        <translation>Pakiet aktualizacji jest prawidłowy.</translation>
    </message>
    <message>
        <source>The update package cannot be read.</source>
        <translation>Nie można odczytać pakietu aktualizacji.</translation>
    </message>
    <message>
        <source>The update package does not have the announced size.</source>
        <translation>Pakiet aktualizacji nie ma zapowiedzianego rozmiaru.</translation>
    </message>
    <message>
        <source>The update package is not signed.</source>
        <translation>Pakiet aktualizacji nie jest podpisany.</translation>
    </message>
    <message>
        <source>The trusted update key is unusable.</source>
        <translation>Zaufany klucz aktualizacji jest nieużyteczny.</translation>
    </message>
    <message>
        <source>The signature of the update package does not verify.</source>
        <translation>Podpis pakietu aktualizacji jest nieprawidłowy.</translation>
    </message>
    <message>
        <source>The update package is larger than an update can be.</source>
        <translation>Pakiet aktualizacji jest większy, niż może być aktualizacja.</translation>
    </message>
    <message>
        <source>The update package holds version %1, which is not newer than this version (%2).</source>
        <translation>Pakiet aktualizacji zawiera wersję %1, która nie jest nowsza od tej wersji (%2).</translation>
    </message>
    <message>
        <source>The update package is damaged.</source>
        <translation>Pakiet aktualizacji jest uszkodzony.</translation>
    </message>
    <message>
        <source>The update package unpacks to more than it may.</source>
        <translation>Pakiet aktualizacji po rozpakowaniu zajmuje więcej, niż może.</translation>
    </message>
    <message>
        <source>The update package holds data after the end of its archive.</source>
        <translation>Pakiet aktualizacji zawiera dane za końcem archiwum.</translation>
    </message>
    <message>
        <source>The update package&apos;s archive has an unknown format.</source>
        <translation>Archiwum pakietu aktualizacji ma nieznany format.</translation>
    </message>
    <message>
        <source>The update package holds a file that is too large.</source>
        <translation>Pakiet aktualizacji zawiera za duży plik.</translation>
    </message>
    <message>
        <source>The update package holds a hard link.</source>
        <translation>Pakiet aktualizacji zawiera dowiązanie twarde.</translation>
    </message>
    <message>
        <source>The update package holds a member that is not a file, a folder or a link.</source>
        <translation>Pakiet aktualizacji zawiera element, który nie jest plikiem, folderem ani linkiem.</translation>
    </message>
    <message>
        <source>The update package holds too many files.</source>
        <translation>Pakiet aktualizacji zawiera zbyt wiele plików.</translation>
    </message>
    <message>
        <source>The update package holds a file with a name outside its folder: %1</source>
        <translation>Pakiet aktualizacji zawiera plik o nazwie spoza swojego folderu: %1</translation>
    </message>
    <message>
        <source>The update package&apos;s manifest is too large.</source>
        <translation>Manifest pakietu aktualizacji jest za duży.</translation>
    </message>
    <message>
        <source>The update package&apos;s manifest is not usable.</source>
        <translation>Manifest pakietu aktualizacji jest nieużyteczny.</translation>
    </message>
    <message>
        <source>The update package&apos;s manifest names a file it does not hold: %1</source>
        <translation>Manifest pakietu aktualizacji wymienia plik, którego pakiet nie zawiera: %1</translation>
    </message>
    <message>
        <source>The update package holds a name twice: %1</source>
        <translation>Pakiet aktualizacji zawiera dwukrotnie tę samą nazwę: %1</translation>
    </message>
    <message>
        <source>The update package holds a file under a link: %1</source>
        <translation>Pakiet aktualizacji zawiera plik pod linkiem: %1</translation>
    </message>
    <message>
        <source>The update package holds a link that leads outside its folder: %1</source>
        <translation>Pakiet aktualizacji zawiera link prowadzący poza jego folder: %1</translation>
    </message>
    <message>
        <source>The update package has no manifest.</source>
        <translation>Pakiet aktualizacji nie ma manifestu.</translation>
    </message>
    <message>
        <source>An update is being installed. Please try again once it has ended.</source>
        <translation>Trwa instalowanie aktualizacji. Spróbuj ponownie po jej zakończeniu.</translation>
    </message>
    <message>
        <source>Upgrade failed. The update package was removed before it was installed. Please try again.</source>
        <translation>Aktualizacja nie powiodła się. Pakiet aktualizacji został usunięty przed instalacją. Spróbuj ponownie.</translation>
    </message>
    <message>
        <source>An update was interrupted, and its journal does not name every change it made: some of the program&apos;s files may be new and some old. The next update goes ahead and replaces them. The copies the update made are kept in %1; remove that folder once the program works.</source>
        <translation>Aktualizacja została przerwana, a jej dziennik nie wymienia wszystkich wprowadzonych zmian: część plików programu może być nowa, a część stara. Następna aktualizacja zostanie wykonana i je zastąpi. Kopie utworzone przez aktualizację są przechowywane w %1; usuń ten folder, gdy program będzie działał.</translation>
    </message>
    <message>
        <source>Upgrade failed. There is no room left in %1: the disk, or your share of it, is full.</source>
        <translation>Aktualizacja nie powiodła się. Brak miejsca w %1: dysk lub przydzielona Ci jego część jest pełna.</translation>
    </message>
</context>
<context>
    <name>kn4</name>
    <message>
        <source>Click on a name in the &lt;b&gt;Participant List&lt;/b&gt; to access advanced options such as &lt;b&gt;Remote Support&lt;/b&gt;, &lt;b&gt;Co-Presenter&lt;/b&gt; and &lt;b&gt;Remote Control&lt;/b&gt;</source>
        <translation>Kliknij nazwę na &lt;b&gt;liście uczestników&lt;/b&gt;, aby uzyskać dostęp do opcji zaawansowanych, takich jak &lt;b&gt;zdalne wsparcie&lt;/b&gt;, &lt;b&gt;współprezenter&lt;/b&gt; i &lt;b&gt;zdalne sterowanie&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Only limited features are available when running the client directly from the DMG file.</source>
        <translation>Przy uruchamianiu programu bezpośrednio z pliku DMG dostępne są tylko niektóre funkcje.</translation>
    </message>
    <message>
        <source>Cycle through &lt;b&gt;My Sessions&lt;/b&gt;, &lt;b&gt;How-to Videos&lt;/b&gt; and &lt;b&gt;My Recordings&lt;/b&gt;</source>
        <translation>Przełączaj między &lt;b&gt;Moimi sesjami&lt;/b&gt;, &lt;b&gt;Filmami instruktażowymi&lt;/b&gt; i &lt;b&gt;Moimi nagraniami&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Click on this button to cycle through &lt;b&gt;My Sessions&lt;/b&gt;, &lt;b&gt;How-to Videos&lt;/b&gt; and &lt;b&gt;My Recordings&lt;/b&gt;</source>
        <translation>Kliknij ten przycisk, aby przełączać między &lt;b&gt;Moimi sesjami&lt;/b&gt;, &lt;b&gt;Filmami instruktażowymi&lt;/b&gt; i &lt;b&gt;Moimi nagraniami&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Click on a Session to access advanced options</source>
        <translation>Kliknij sesję, aby uzyskać dostęp do opcji zaawansowanych</translation>
    </message>
    <message>
        <source>Click on a How-to Video to access advanced options</source>
        <translation>Kliknij film instruktażowy, aby uzyskać dostęp do opcji zaawansowanych</translation>
    </message>
    <message>
        <source>Click on a Recording to access advanced options</source>
        <translation>Kliknij nagranie, aby uzyskać dostęp do opcji zaawansowanych</translation>
    </message>
    <message>
        <source>Annotate</source>
        <translation>Adnotacje</translation>
    </message>
    <message>
        <source>Recordings</source>
        <translation>Nagrania</translation>
    </message>
    <message>
        <source>My Number: %1</source>
        <translation>Mój numer: %1</translation>
    </message>
    <message>
        <source>You are already logged in at:</source>
        <translation>Jesteś już zalogowany w:</translation>
    </message>
    <message>
        <source>Log in from this location instead?</source>
        <translation>Zalogować się zamiast tego z tej lokalizacji?</translation>
    </message>
    <message>
        <source>No queue membership</source>
        <translation>Brak członkostwa w kolejkach</translation>
    </message>
    <message>
        <source>%1 Update</source>
        <translation>%1 – aktualizacja</translation>
    </message>
    <message>
        <source>Currently on hold: %1</source>
        <translation>Obecnie oczekuje: %1</translation>
    </message>
    <message>
        <source>Voice Mail Menu</source>
        <translation>Menu poczty głosowej</translation>
    </message>
    <message>
        <source>KN %1</source>
        <translation>KN %1</translation>
    </message>
    <message>
        <source>Do you want to hang up the current call to dial another call?</source>
        <translation>Czy chcesz zakończyć bieżące połączenie, aby nawiązać inne?</translation>
    </message>
    <message>
        <source>Add &amp;New Session</source>
        <translation>Dodaj &amp;nową sesję</translation>
    </message>
    <message>
        <source>H&amp;ost a Session</source>
        <translation>P&amp;oprowadź sesję</translation>
    </message>
    <message>
        <source>&amp;Join a Session</source>
        <translation>Dołącz do ses&amp;ji</translation>
    </message>
    <message>
        <source>Account Settings</source>
        <translation>Ustawienia konta</translation>
    </message>
    <message>
        <source>Network Settings</source>
        <translation>Ustawienia sieci</translation>
    </message>
    <message>
        <source>Audio Tuning &amp;Wizard</source>
        <translation>Kreator dź&amp;więku</translation>
    </message>
    <message>
        <source>&amp;Invite Others</source>
        <translation>Zaproś &amp;innych</translation>
    </message>
    <message>
        <source>&amp;Lock Session</source>
        <translation>Zab&amp;lokuj sesję</translation>
    </message>
    <message>
        <source>Un&amp;lock Session</source>
        <translation>Odb&amp;lokuj sesję</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Aktualizowanie...</translation>
    </message>
    <message>
        <source>Raise &amp;Hand</source>
        <translation>Podnieś rękę (&amp;H)</translation>
    </message>
    <message>
        <source>Lower &amp;Hand</source>
        <translation>Opuść rękę (&amp;H)</translation>
    </message>
    <message>
        <source>Mute My &amp;Mic</source>
        <translation>Wycisz &amp;mój mikrofon</translation>
    </message>
    <message>
        <source>Unmute My &amp;Mic</source>
        <translation>Włącz &amp;mój mikrofon</translation>
    </message>
    <message>
        <source>Mute E&amp;veryone</source>
        <translation>Wycisz &amp;wszystkich</translation>
    </message>
    <message>
        <source>&amp;Unmute Everyone</source>
        <translation>Wyłącz wycisz&amp;enie wszystkich</translation>
    </message>
    <message>
        <source>&amp;Disconnect</source>
        <translation>O&amp;dłącz się</translation>
    </message>
    <message>
        <source>&amp;Disconnect Myself</source>
        <translation>O&amp;dłącz mnie</translation>
    </message>
    <message>
        <source>Disconnect &amp;Everyone</source>
        <translation>Rozłącz wszystkich (&amp;E)</translation>
    </message>
    <message>
        <source>E&amp;xit Application</source>
        <translation>&amp;Zakończ program</translation>
    </message>
    <message>
        <source>View P&amp;resentation</source>
        <translation>Pokaż p&amp;rezentację</translation>
    </message>
    <message>
        <source>Hide P&amp;resentation</source>
        <translation>Ukryj p&amp;rezentację</translation>
    </message>
    <message>
        <source>&amp;Start Presenting</source>
        <translation>Udo&amp;stępnij ekran</translation>
    </message>
    <message>
        <source>&amp;Stop Presenting</source>
        <translation>Zakończ udo&amp;stępnianie</translation>
    </message>
    <message>
        <source>Pause &amp;Presentation</source>
        <translation>Wstrzymaj &amp;prezentację</translation>
    </message>
    <message>
        <source>Resume &amp;Presentation</source>
        <translation>Wznów &amp;prezentację</translation>
    </message>
    <message>
        <source>Presenter &amp;Module Loaded</source>
        <translation>&amp;Moduł prezentera wczytany</translation>
    </message>
    <message>
        <source>Load Presenter &amp;Module</source>
        <translation>Wczytaj &amp;moduł prezentera</translation>
    </message>
    <message>
        <source>Presenter &amp;Module Unavailable</source>
        <translation>&amp;Moduł prezentera niedostępny</translation>
    </message>
    <message>
        <source>Disable &amp;VoIP</source>
        <translation>Wyłącz &amp;VoIP</translation>
    </message>
    <message>
        <source>Annotate Menu</source>
        <translation>Menu adnotacji</translation>
    </message>
    <message>
        <source>Desktop Annotations</source>
        <translation>Adnotacje na pulpicie</translation>
    </message>
    <message>
        <source>InComing Call</source>
        <translation>Połączenie przychodzące</translation>
    </message>
    <message>
        <source>from</source>
        <translation>od</translation>
    </message>
    <message>
        <source>caller-id</source>
        <translation>identyfikator rozmówcy</translation>
    </message>
    <message>
        <source>to</source>
        <translation>do</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Zajęty</translation>
    </message>
    <message>
        <source>&amp;SIP (Experimental)</source>
        <translation>&amp;SIP (eksperymentalnie)</translation>
    </message>
    <message>
        <source>The session server asks for your log file. Send it to support?</source>
        <translation>Serwer sesji prosi o Twój plik dziennika. Wysłać go do zespołu wsparcia?</translation>
    </message>
    <message>
        <source>The session server asks for a screenshot of your screen. Send it to support?</source>
        <translation>Serwer sesji prosi o zrzut Twojego ekranu. Wysłać go do zespołu wsparcia?</translation>
    </message>
    <message>
        <source>My private chat is disabled during the presentation.</source>
        <translation>Mój czat prywatny jest wyłączony podczas prezentacji.</translation>
    </message>
    <message>
        <source>You were disconnected by a moderator</source>
        <translation>Moderator Cię rozłączył</translation>
    </message>
    <message>
        <source>The session was ended by a moderator</source>
        <translation>Moderator zakończył sesję</translation>
    </message>
    <message>
        <source>Your remote support request was declined.</source>
        <translation>Twoja prośba o zdalne wsparcie została odrzucona.</translation>
    </message>
    <message>
        <source>Allow %1 to take remote control of your system?</source>
        <translation>Pozwolić użytkownikowi %1 przejąć zdalne sterowanie Twoim systemem?</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Połączono</translation>
    </message>
    <message>
        <source>A Data Session has been added to your Phone Call</source>
        <translation>Do połączenia telefonicznego dodano sesję danych</translation>
    </message>
    <message>
        <source>You are now Connected to your Data Session</source>
        <translation>Połączono z sesją danych</translation>
    </message>
    <message>
        <source>Disconnecting</source>
        <translation>Rozłączanie</translation>
    </message>
    <message>
        <source>A Data Session has been removed from your Phone Call</source>
        <translation>Z połączenia telefonicznego usunięto sesję danych</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Rozłączono</translation>
    </message>
    <message>
        <source>Your Call is Disconnected</source>
        <translation>Połączenie zostało zakończone</translation>
    </message>
    <message>
        <source>A Phone Call has been added to your Data Session</source>
        <translation>Do sesji danych dodano połączenie telefoniczne</translation>
    </message>
    <message>
        <source>You are now Connected to your Phone Call</source>
        <translation>Połączono z połączeniem telefonicznym</translation>
    </message>
    <message>
        <source>A Phone Call has been removed from your Data Session</source>
        <translation>Z sesji danych usunięto połączenie telefoniczne</translation>
    </message>
    <message>
        <source>Call From: %1</source>
        <translation>Połączenie od: %1</translation>
    </message>
    <message>
        <source>Session: %1</source>
        <translation>Sesja: %1</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Włącz mikrofon</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Wycisz</translation>
    </message>
    <message>
        <source>Recording In Progress</source>
        <translation>Trwa nagrywanie</translation>
    </message>
    <message>
        <source>Recording Stopped</source>
        <translation>Nagrywanie zatrzymane</translation>
    </message>
    <message>
        <source>Running as Administrator</source>
        <translation>Uruchomiono jako administrator</translation>
    </message>
    <message>
        <source>Run as Administrator</source>
        <translation>Uruchom jako administrator</translation>
    </message>
    <message>
        <source>A link asks to change the program&apos;s settings with &quot;%1&quot;. Allow this?</source>
        <translation>Link prosi o zmianę ustawień programu na „%1”. Zezwolić na to?</translation>
    </message>
    <message>
        <source>A required update must be installed before you can continue.</source>
        <translation>Przed kontynuowaniem należy zainstalować wymaganą aktualizację.</translation>
    </message>
    <message>
        <source>The phone call could not be placed: no VoIP server is configured.</source>
        <translation>Nie można nawiązać połączenia telefonicznego: nie skonfigurowano serwera VoIP.</translation>
    </message>
    <message>
        <source>Enter Slave Mode?  This will allow guests to take control of of your system at any time.</source>
        <translation>Włączyć tryb podrzędny? Pozwoli to gościom w dowolnej chwili przejąć kontrolę nad Twoim systemem.</translation>
    </message>
    <message>
        <source>End session and disconnect everyone from session?</source>
        <translation>Zakończyć sesję i rozłączyć wszystkich uczestników?</translation>
    </message>
    <message>
        <source>Hand Raised</source>
        <translation>Podniesiona ręka</translation>
    </message>
    <message>
        <source>Hand Lowered</source>
        <translation>Ręka opuszczona</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Nieznany</translation>
    </message>
    <message>
        <source>Provide remote support to %1</source>
        <translation>Zapewnij zdalne wsparcie dla %1</translation>
    </message>
    <message>
        <source>Allow %1 Whiteboard Sharing</source>
        <translation>Zezwól %1 na udostępnianie tablicy</translation>
    </message>
    <message>
        <source>How your shared session looks on other computers</source>
        <translation>Jak Twoja udostępniana sesja wygląda na innych komputerach</translation>
    </message>
    <message>
        <source>Auto View Snapshots</source>
        <translation>Automatyczny podgląd migawek</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zamknij</translation>
    </message>
    <message>
        <source>Playback Started</source>
        <translation>Odtwarzanie rozpoczęte</translation>
    </message>
    <message>
        <source>Playback Stopped</source>
        <translation>Odtwarzanie zatrzymane</translation>
    </message>
    <message>
        <source>You are not presenting</source>
        <translation>Nie prezentujesz</translation>
    </message>
    <message>
        <source>Presentation Menu</source>
        <translation>Menu prezentacji</translation>
    </message>
    <message>
        <source>Request presentation?</source>
        <translation>Poprosić o prezentację?</translation>
    </message>
    <message>
        <source>Take presentation rights?</source>
        <translation>Przejąć prawa prezentacji?</translation>
    </message>
    <message>
        <source>Are you sure you want to lock this session?  Anyone that gets disconnected will not be able to re-enter once the session is locked.</source>
        <translation>Czy na pewno chcesz zablokować tę sesję? Nikt, kto zostanie rozłączony, nie będzie mógł ponownie dołączyć, gdy sesja jest zablokowana.</translation>
    </message>
    <message>
        <source>Mute Menu</source>
        <translation>Menu wyciszania</translation>
    </message>
    <message>
        <source>Disconnect Menu</source>
        <translation>Menu rozłączania</translation>
    </message>
    <message>
        <source>Start Recording</source>
        <translation>Rozpocznij nagrywanie</translation>
    </message>
    <message>
        <source>Stop Recording</source>
        <translation>Zatrzymaj nagrywanie</translation>
    </message>
    <message>
        <source>Open Recording Dialog...</source>
        <translation>Otwórz okno nagrywania...</translation>
    </message>
    <message>
        <source>Manage My Recordings Online...</source>
        <translation>Zarządzaj moimi nagraniami online...</translation>
    </message>
    <message>
        <source>Encrypted Chat and Presentation</source>
        <translation>Szyfrowany czat i prezentacja</translation>
    </message>
    <message>
        <source>Allow %1 to provide you with remote support?</source>
        <translation>Pozwolić użytkownikowi %1 udzielić Ci zdalnego wsparcia?</translation>
    </message>
    <message>
        <source>Show desktop to everyone in session?</source>
        <translation>Pokazać pulpit wszystkim w sesji?</translation>
    </message>
    <message>
        <source>Playback In Progress</source>
        <translation>Trwa odtwarzanie</translation>
    </message>
    <message>
        <source>Presenter</source>
        <translation>Prezenter</translation>
    </message>
    <message>
        <source>Not Presenter</source>
        <translation>Nie jest prezenterem</translation>
    </message>
    <message>
        <source>You are now doing remote control</source>
        <translation>Sterujesz teraz zdalnie</translation>
    </message>
    <message>
        <source>Remote control was terminated</source>
        <translation>Zdalne sterowanie zostało zakończone</translation>
    </message>
    <message>
        <source>Grant remote control to &apos;%1&apos;?</source>
        <translation>Przyznać zdalne sterowanie użytkownikowi „%1”?</translation>
    </message>
    <message>
        <source>Make %1 the presenter</source>
        <translation>Ustaw %1 jako prezentera</translation>
    </message>
    <message>
        <source>KN%1 on %2</source>
        <translation>KN%1 w systemie %2</translation>
    </message>
    <message>
        <source> (idle)</source>
        <translation> (bezczynny)</translation>
    </message>
    <message>
        <source>%1  %2</source>
        <comment>current time ; call info</comment>
        <translation>%1  %2</translation>
    </message>
    <message>
        <source>%1  %2</source>
        <comment>call duration ; call info</comment>
        <translation>%1  %2</translation>
    </message>
    <message>
        <source>Press to Dial</source>
        <translation>Naciśnij, aby zadzwonić</translation>
    </message>
    <message>
        <source>Network cable unplugged</source>
        <translation>Kabel sieciowy odłączony</translation>
    </message>
    <message>
        <source>No voicemails</source>
        <translation>Brak wiadomości głosowych</translation>
    </message>
    <message>
        <source>Please enter your account email and password and click &quot;Validate Account&quot; to get started.</source>
        <translation>Podaj adres e-mail i hasło konta, a następnie kliknij „Zweryfikuj konto”, aby rozpocząć.</translation>
    </message>
    <message>
        <source>Presenter Module Installed Successfully</source>
        <translation>Moduł prezentera został zainstalowany</translation>
    </message>
    <message>
        <source>Congratulations!  You will be able to present during a session.</source>
        <translation>Gratulacje! Możesz teraz prezentować podczas sesji.</translation>
    </message>
    <message>
        <source>Presenter Error</source>
        <translation>Błąd prezentera</translation>
    </message>
    <message>
        <source>Could not install the Presenter Module.  This module requires Administrator Rights.  Please contact Support if you experience any issues.</source>
        <translation>Nie udało się zainstalować modułu prezentera. Moduł wymaga uprawnień administratora. Jeśli napotkasz problemy, skontaktuj się z zespołem wsparcia.</translation>
    </message>
    <message>
        <source>Voice features disabled because UDP Traffic appears to be blocked.</source>
        <translation>Funkcje głosowe wyłączono, ponieważ ruch UDP wydaje się zablokowany.</translation>
    </message>
    <message>
        <source>You are experiencing a problem with your audio subsystem and may require that you restart your computer.</source>
        <translation>Występuje problem z podsystemem dźwięku i może być konieczne ponowne uruchomienie komputera.</translation>
    </message>
    <message>
        <source>Unknown CODEC detected.  Please update your client to the latest version to avoid problems viewing the remote image.</source>
        <translation>Wykryto nieznany kodek. Zaktualizuj program do najnowszej wersji, aby uniknąć problemów z wyświetlaniem zdalnego obrazu.</translation>
    </message>
    <message>
        <source>Corrupt tile detected.  Please update your client to the latest version to avoid problems viewing the remote image.</source>
        <translation>Wykryto uszkodzony fragment obrazu. Zaktualizuj program do najnowszej wersji, aby uniknąć problemów z wyświetlaniem zdalnego obrazu.</translation>
    </message>
    <message>
        <source>Your Presenter Module Driver requires a REBOOT before you can share your desktop or applications.</source>
        <translation>Sterownik modułu prezentera wymaga PONOWNEGO URUCHOMIENIA komputera, zanim będzie można udostępnić pulpit lub aplikacje.</translation>
    </message>
    <message>
        <source>Disconnect from Call and Close Application?</source>
        <translation>Rozłączyć połączenie i zamknąć program?</translation>
    </message>
    <message>
        <source>Sound Device Lost</source>
        <translation>Utracono urządzenie dźwiękowe</translation>
    </message>
    <message>
        <source>The sound device stopped working. Your call goes on, and its sound comes back as soon as the device works again.</source>
        <translation>Urządzenie dźwiękowe przestało działać. Połączenie trwa dalej, a dźwięk wróci, gdy tylko urządzenie znowu zacznie działać.</translation>
    </message>
    <message>
        <source>Sound Device Restored</source>
        <translation>Przywrócono urządzenie dźwiękowe</translation>
    </message>
    <message>
        <source>The sound device works again.</source>
        <translation>Urządzenie dźwiękowe znowu działa.</translation>
    </message>
    <message>
        <source>Voicemail</source>
        <translation>Poczta głosowa</translation>
    </message>
    <message>
        <source>Shift+F1 was pressed in another program. Leave the session?</source>
        <translation>Naciśnięto Shift+F1 w innym programie. Opuścić sesję?</translation>
    </message>
    <message>
        <source>Remote control is not available: the presenter&apos;s Wayland desktop does not let another computer control it.</source>
        <translation>Zdalne sterowanie jest niedostępne: pulpit Wayland prezentera nie pozwala sterować nim z innego komputera.</translation>
    </message>
    <message>
        <source>Remote control is not available on this Wayland desktop, so %1 was not given control.</source>
        <translation>Zdalne sterowanie jest niedostępne na tym pulpicie Wayland, więc %1 nie otrzymuje sterowania.</translation>
    </message>
    <message>
        <source>the participant</source>
        <translation>uczestnik</translation>
    </message>
    <message>
        <source>Presentation Settin&amp;gs</source>
        <translation>Ustawienia prezentacji (&amp;G)</translation>
    </message>
    <message numerus="yes">
        <source>%1 (%n new voicemail(s))</source>
        <comment>a voice queue&apos;s name and its new messages</comment>
        <translation>
            <numerusform>%1 (%n nowa wiadomość głosowa)</numerusform>
            <numerusform>%1 (%n nowe wiadomości głosowe)</numerusform>
            <numerusform>%1 (%n nowych wiadomości głosowych)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>My Voice Mail (%n new voicemail(s))</source>
        <translation>
            <numerusform>Moja poczta głosowa (%n nowa wiadomość)</numerusform>
            <numerusform>Moja poczta głosowa (%n nowe wiadomości)</numerusform>
            <numerusform>Moja poczta głosowa (%n nowych wiadomości)</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Revert</source>
        <translation>&amp;Przywróć</translation>
    </message>
    <message>
        <source>&amp;Manage Account Profiles</source>
        <translation>&amp;Zarządzaj profilami kont</translation>
    </message>
    <message numerus="yes">
        <source>Listen to %1 new and %n old voicemail(s)</source>
        <translation>
            <numerusform>Odsłuchaj wiadomości głosowe – nowe: %1, stare: %n</numerusform>
            <numerusform>Odsłuchaj wiadomości głosowe – nowe: %1, stare: %n</numerusform>
            <numerusform>Odsłuchaj wiadomości głosowe – nowe: %1, stare: %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Listen to %n new voicemail(s)</source>
        <translation>
            <numerusform>Odsłuchaj %n nową wiadomość głosową</numerusform>
            <numerusform>Odsłuchaj %n nowe wiadomości głosowe</numerusform>
            <numerusform>Odsłuchaj %n nowych wiadomości głosowych</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Listen to %n old voicemail(s)</source>
        <translation>
            <numerusform>Odsłuchaj %n starą wiadomość głosową</numerusform>
            <numerusform>Odsłuchaj %n stare wiadomości głosowe</numerusform>
            <numerusform>Odsłuchaj %n starych wiadomości głosowych</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 new and %n old voicemail(s)</source>
        <translation>
            <numerusform>Wiadomości głosowe – nowe: %1, stare: %n</numerusform>
            <numerusform>Wiadomości głosowe – nowe: %1, stare: %n</numerusform>
            <numerusform>Wiadomości głosowe – nowe: %1, stare: %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n new voicemail(s)</source>
        <translation>
            <numerusform>%n nowa wiadomość głosowa</numerusform>
            <numerusform>%n nowe wiadomości głosowe</numerusform>
            <numerusform>%n nowych wiadomości głosowych</numerusform>
        </translation>
    </message>
    <message>
        <source>Remote control was taken back: the presenter&apos;s desktop did not allow another computer to control it.</source>
        <translation>Zdalne sterowanie zostało cofnięte: pulpit prezentera nie pozwolił sterować nim z innego komputera.</translation>
    </message>
    <message>
        <source>The desktop did not allow remote control, so control was taken back from %1.</source>
        <translation>Pulpit nie zezwolił na zdalne sterowanie, więc sterowanie zostało odebrane: %1.</translation>
    </message>
</context>
<context>
    <name>kn4Class</name>
    <message>
        <source>KN4</source>
        <translation>KN4</translation>
    </message>
    <message>
        <source>&amp;Preferences</source>
        <translation>&amp;Preferencje</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Zakończ</translation>
    </message>
    <message>
        <source>Show &amp;Logs</source>
        <translation>Pokaż &amp;dzienniki</translation>
    </message>
    <message>
        <source>&amp;Call</source>
        <translation>&amp;Zadzwoń</translation>
    </message>
    <message>
        <source>Show Participant List</source>
        <translation>Pokaż listę uczestników</translation>
    </message>
    <message>
        <source>Show Hand Raise List</source>
        <translation>Pokaż listę podniesionych rąk</translation>
    </message>
    <message>
        <source>&amp;Text Chat</source>
        <translation>Czat &amp;tekstowy</translation>
    </message>
    <message>
        <source>&amp;Share</source>
        <translation>&amp;Udostępnij</translation>
    </message>
    <message>
        <source>Check for &amp;New Version</source>
        <translation>Sprawdź dostępność &amp;nowej wersji</translation>
    </message>
    <message>
        <source>Remote &amp;Control</source>
        <translation>Zdalne &amp;sterowanie</translation>
    </message>
    <message>
        <source>Voicemail</source>
        <translation>Poczta głosowa</translation>
    </message>
    <message>
        <source>Click to Lock Session</source>
        <translation>Kliknij, aby zablokować sesję</translation>
    </message>
    <message>
        <source>Show Remote View</source>
        <translation>Pokaż widok zdalny</translation>
    </message>
    <message>
        <source>Click to Raise Your Hand</source>
        <translation>Kliknij, aby podnieść rękę</translation>
    </message>
    <message>
        <source>End Session</source>
        <translation>Zakończ sesję</translation>
    </message>
    <message>
        <source>Pause Sharing</source>
        <translation>Wstrzymaj udostępnianie</translation>
    </message>
    <message>
        <source>Dock Left</source>
        <translation>Zadokuj po lewej</translation>
    </message>
    <message>
        <source>Dock Right</source>
        <translation>Zadokuj po prawej</translation>
    </message>
    <message>
        <source>Floating Window</source>
        <translation>Okno pływające</translation>
    </message>
    <message>
        <source>Floating Window On Top</source>
        <translation>Okno pływające zawsze na wierzchu</translation>
    </message>
    <message>
        <source>Test Q</source>
        <translation>Kolejka testowa</translation>
    </message>
    <message>
        <source>No Queue Memberships</source>
        <translation>Brak członkostwa w kolejkach</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>Zaproś</translation>
    </message>
    <message>
        <source>Annotate</source>
        <translation>Adnotacje</translation>
    </message>
    <message>
        <source>System &amp;Information</source>
        <translation>&amp;Informacje o systemie</translation>
    </message>
    <message>
        <source>&amp;Support</source>
        <translation>&amp;Wsparcie</translation>
    </message>
    <message>
        <source>Speaker Phone</source>
        <translation>Telefon głośnomówiący</translation>
    </message>
    <message>
        <source>Load Presenter &amp;Module</source>
        <translation>Wczytaj &amp;moduł prezentera</translation>
    </message>
    <message>
        <source>&amp;SIP (Experimental)</source>
        <translation>&amp;SIP (eksperymentalnie)</translation>
    </message>
    <message>
        <source>Enable &amp;VoIP</source>
        <translation>Włącz &amp;VoIP</translation>
    </message>
    <message>
        <source>Audio Tuning Wizard</source>
        <translation>Kreator dostrajania dźwięku</translation>
    </message>
    <message>
        <source>Call Info</source>
        <translation>Informacje o połączeniu</translation>
    </message>
    <message>
        <source>What&apos;s New...</source>
        <translation>Co nowego...</translation>
    </message>
    <message>
        <source>Upload Logs to Support Team</source>
        <translation>Wyślij dzienniki do zespołu wsparcia</translation>
    </message>
    <message>
        <source>Upload Screen Shot to Support Team</source>
        <translation>Wyślij zrzut ekranu do zespołu wsparcia</translation>
    </message>
    <message>
        <source>What Am I Sending</source>
        <translation>Co wysyłam</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Pliki</translation>
    </message>
    <message>
        <source>Create Shortcut</source>
        <translation>Utwórz skrót</translation>
    </message>
    <message>
        <source>Run as Administrator</source>
        <translation>Uruchom jako administrator</translation>
    </message>
    <message>
        <source>język polski</source>
        <translation>język polski</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>New Translation</source>
        <translation>Nowe tłumaczenie</translation>
    </message>
    <message>
        <source>Português</source>
        <translation>Português</translation>
    </message>
    <message>
        <source>Manage Account Profiles</source>
        <translation>Zarządzaj profilami kont</translation>
    </message>
    <message>
        <source>Dial Number</source>
        <translation>Wybierz numer</translation>
    </message>
    <message>
        <source>KnPhone</source>
        <translation>KnPhone</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Numer</translation>
    </message>
    <message>
        <source>Enter Access Code or Voice Number Here</source>
        <translation>Tutaj wpisz kod dostępu lub numer głosowy</translation>
    </message>
    <message>
        <source>HangUp</source>
        <translation>Rozłącz</translation>
    </message>
    <message>
        <source>Dial</source>
        <translation>Wybierz</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>Odbierz</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Włącz mikrofon</translation>
    </message>
    <message>
        <source>My Recordings</source>
        <translation>Moje nagrania</translation>
    </message>
    <message>
        <source>How-to Videos</source>
        <translation>Filmy instruktażowe</translation>
    </message>
    <message>
        <source>My Sessions</source>
        <translation>Moje sesje</translation>
    </message>
    <message>
        <source>Participant List</source>
        <translation>Lista uczestników</translation>
    </message>
    <message>
        <source>Click on a name to provide remote control, co-presenter or remote support functionality.</source>
        <translation>Kliknij nazwę, aby udostępnić zdalne sterowanie, współprezentację lub zdalne wsparcie.</translation>
    </message>
    <message>
        <source>Hand Raise</source>
        <translation>Podniesione ręce</translation>
    </message>
    <message>
        <source>Auto Accept</source>
        <translation>Akceptuj automatycznie</translation>
    </message>
    <message>
        <source>Chat</source>
        <translation>Czat</translation>
    </message>
    <message>
        <source>Select the person you want to chat to</source>
        <translation>Wybierz osobę, z którą chcesz rozmawiać</translation>
    </message>
    <message>
        <source>Enter Chat Here:</source>
        <translation>Tutaj wpisz wiadomość:</translation>
    </message>
    <message>
        <source>Click here to always view most recent chat</source>
        <translation>Kliknij tutaj, aby zawsze widzieć najnowszy czat</translation>
    </message>
    <message>
        <source>Click here to send your text chat</source>
        <translation>Kliknij tutaj, aby wysłać wiadomość</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>Pli&amp;k</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>Narzędzi&amp;a</translation>
    </message>
    <message>
        <source>&amp;Queues</source>
        <translation>Ko&amp;lejki</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Pomo&amp;c</translation>
    </message>
    <message>
        <source>Toolbar Menu</source>
        <translation>Menu paska narzędzi</translation>
    </message>
    <message>
        <source>Speaker Volume</source>
        <translation>Głośność głośnika</translation>
    </message>
    <message>
        <source>Microphone Volume</source>
        <translation>Głośność mikrofonu</translation>
    </message>
    <message>
        <source>V&amp;alidate Account</source>
        <translation>&amp;Zweryfikuj konto</translation>
    </message>
    <message>
        <source>Viewer S&amp;caling</source>
        <translation>Skalowanie po&amp;glądu</translation>
    </message>
    <message>
        <source>Select &amp;Language</source>
        <translation>Wybierz &amp;język</translation>
    </message>
    <message>
        <source>Select Account &amp;Profile</source>
        <translation>Wybierz &amp;profil konta</translation>
    </message>
</context>
<context>
    <name>knphone</name>
    <message>
        <source>No VoIP server address is configured.</source>
        <translation>Nie skonfigurowano adresu serwera VoIP.</translation>
    </message>
    <message>
        <source>VoIP: In Coming Call</source>
        <translation>VoIP: połączenie przychodzące</translation>
    </message>
    <message>
        <source>from</source>
        <translation>od</translation>
    </message>
    <message>
        <source>caller-id</source>
        <translation>identyfikator rozmówcy</translation>
    </message>
    <message>
        <source>to</source>
        <translation>do</translation>
    </message>
</context>
<context>
    <name>updater</name>
    <message>
        <source>%1% Downloaded</source>
        <translation>Pobrano %1%</translation>
    </message>
    <message>
        <source>&amp;Cancel Download</source>
        <translation>&amp;Anuluj pobieranie</translation>
    </message>
    <message>
        <source>&amp;Start Install</source>
        <translation>&amp;Rozpocznij instalację</translation>
    </message>
    <message>
        <source>&amp;Start Download</source>
        <translation>&amp;Rozpocznij pobieranie</translation>
    </message>
    <message>
        <source>A required update must be installed before you can continue.</source>
        <translation>Przed kontynuowaniem należy zainstalować wymaganą aktualizację.</translation>
    </message>
    <message>
        <source>A new version of the client software is available for download.</source>
        <translation>Dostępna jest nowa wersja programu do pobrania.</translation>
    </message>
    <message>
        <source>Update did not complete.  Please try again</source>
        <translation>Aktualizacja nie została ukończona. Spróbuj ponownie</translation>
    </message>
</context>
</TS>
