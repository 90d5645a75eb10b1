<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>DialogTemplates</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Isochronous Streaming</source>
        <translation>Isochrones Streaming</translation>
    </message>
    <message>
        <source>Stream buffer depth:</source>
        <translation>Tiefe des Stream-Puffers:</translation>
    </message>
    <message>
        <source>Audio Buffers</source>
        <translation>Audiopuffer</translation>
    </message>
    <message>
        <source>ASIO buffer depth:</source>
        <translation>Tiefe des ASIO-Puffers:</translation>
    </message>
    <message>
        <source>ASIO Statistics</source>
        <translation>ASIO-Statistik</translation>
    </message>
    <message>
        <source>Drop outs detected:</source>
        <translation>Erkannte Aussetzer:</translation>
    </message>
    <message>
        <source>Edit Device Name</source>
        <translation>Gerätenamen ändern</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Ab</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Auf</translation>
    </message>
    <message>
        <source>Include device name in
ASIO display name</source>
        <translation>Gerätename im
ASIO-Anzeigenamen</translation>
    </message>
    <message>
        <source>Hardware name of selected channel:</source>
        <translation>Hardwarename des gewählten Kanals:</translation>
    </message>
    <message>
        <source>Edit Channel Name</source>
        <translation>Kanalnamen ändern</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>Channel name</source>
        <translation>Kanalname</translation>
    </message>
    <message>
        <source>Automatic Mode</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Manual Mode</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>PC is clock master</source>
        <translation>PC ist Taktgeber</translation>
    </message>
    <message>
        <source>Device is clock master</source>
        <translation>Gerät ist Taktgeber</translation>
    </message>
    <message>
        <source>Sampling Rate Selection Mode</source>
        <translation>Wahl der Abtastrate</translation>
    </message>
    <message>
        <source>Clock master</source>
        <translation>Taktgeber</translation>
    </message>
    <message>
        <source>Sampling Rate</source>
        <translation>Abtastrate</translation>
    </message>
    <message>
        <source>Clock Source</source>
        <translation>Taktquelle</translation>
    </message>
    <message>
        <source>About Control Panel</source>
        <translation>Über das Bedienfeld</translation>
    </message>
</context>
<context>
    <name>Menus</name>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;About Control Panel...</source>
        <translation>Ü&amp;ber das Bedienfeld …</translation>
    </message>
    <message>
        <source>Copy &amp;Diagnostics</source>
        <translation>&amp;Diagnosedaten kopieren</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Info</source>
        <translation>&amp;Info</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
</context>
<context>
    <name>Strings</name>
    <message>
        <source>Hide the application in the task bar.</source>
        <translation>Blendet das Programm in die Taskleiste aus.</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Input Channels</source>
        <translation>Eingangskanäle</translation>
    </message>
    <message>
        <source>Output Channels</source>
        <translation>Ausgangskanäle</translation>
    </message>
    <message>
        <source>Streams</source>
        <translation>Streams</translation>
    </message>
    <message>
        <source>Synchronisation</source>
        <translation>Synchronisation</translation>
    </message>
    <message>
        <source>An invalid argument was encountered.</source>
        <translation>Ein ungültiges Argument ist aufgetreten.</translation>
    </message>
    <message>
        <source>V 1.20</source>
        <translation>V 1.20</translation>
    </message>
    <message>
        <source>%s: %s

 - Driver Interface Version %d.%d

 - Driver Version %d.%d.%d

%s</source>
        <extracomment>Title, version, interface major and minor, driver major, minor and build, copyright line.</extracomment>
        <translation>%1: %2

 - Version der Treiberschnittstelle %3.%4

 - Treiberversion %5.%6.%7

%8</translation>
    </message>
    <message>
        <source>%s: %s

%s
</source>
        <extracomment>Title, version, the driver maker&apos;s copyright line.</extracomment>
        <translation>%1: %2

%3
</translation>
    </message>
    <message>
        <source>USB audio driver, copyright (C) 2026 Merlox Audio</source>
        <translation>USB-Audiotreiber, Copyright (C) 2026 Merlox Audio</translation>
    </message>
    <message>
        <source>Control panel, copyright (C) 2026 Merlox Audio</source>
        <translation>Bedienfeld, Copyright (C) 2026 Merlox Audio</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Channel name</source>
        <translation>Kanalname</translation>
    </message>
    <message>
        <source>ASIO display name</source>
        <translation>ASIO-Anzeigename</translation>
    </message>
    <message>
        <source>Use Up and Down buttons to change device ranking and press Apply to store settings.
Device ranking defines the order of channels shown in ASIO hosts.</source>
        <translation>Mit „Auf“ und „Ab“ ändern Sie die Reihenfolge der Geräte, mit „Übernehmen“ speichern Sie sie.
Die Reihenfolge bestimmt, in welcher Folge ASIO-Hosts die Kanäle zeigen.</translation>
    </message>
    <message>
        <source>Audio Out Plug</source>
        <translation>Audio-Ausgang</translation>
    </message>
    <message>
        <source>Audio In Plug</source>
        <translation>Audio-Eingang</translation>
    </message>
    <message>
        <source>Synch Out Plug</source>
        <translation>Sync-Ausgang</translation>
    </message>
    <message>
        <source>Synch In Plug</source>
        <translation>Sync-Eingang</translation>
    </message>
    <message>
        <source>AudioOutPlug</source>
        <translation>Audio-Ausgang</translation>
    </message>
    <message>
        <source>AudioInPlug</source>
        <translation>Audio-Eingang</translation>
    </message>
    <message>
        <source>SynchOutPlug</source>
        <translation>Sync-Ausgang</translation>
    </message>
    <message>
        <source>SynchInPlug</source>
        <translation>Sync-Eingang</translation>
    </message>
    <message>
        <source>connect failed</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Error code</source>
        <translation>Fehlercode</translation>
    </message>
    <message>
        <source>Negative response for an FCP request.</source>
        <translation>Negative Antwort auf eine FCP-Anfrage.</translation>
    </message>
    <message>
        <source>Bandwidth allocation failed.</source>
        <translation>Zuteilung der Bandbreite fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Channel allocation failed.</source>
        <translation>Zuteilung des Kanals fehlgeschlagen.</translation>
    </message>
    <message>
        <source>ISO resource allocation failed.</source>
        <translation>Zuteilung der ISO-Ressourcen fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Start streaming failed.</source>
        <translation>Start des Streamings fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Channel number has changed because of bus reset.</source>
        <translation>Kanalnummer nach einem Bus-Reset geändert.</translation>
    </message>
    <message>
        <source>Selected sampling rate not supported.</source>
        <translation>Gewählte Abtastrate wird nicht unterstützt.</translation>
    </message>
    <message>
        <source>unknown  </source>
        <translation>unbekannt  </translation>
    </message>
    <message>
        <source>%s 0x%08X: %s</source>
        <extracomment>&quot;Error code&quot;, the status in hexadecimal, the status in words.</extracomment>
        <translation>%1 0x%2: %3</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Select Sample Rate failed, Audio Streaming is in progress.</source>
        <translation>Abtastrate nicht geändert: Audio-Streaming läuft.</translation>
    </message>
    <message>
        <source>Select Sample Rate failed.</source>
        <translation>Abtastrate konnte nicht geändert werden.</translation>
    </message>
    <message>
        <source>Select Clock Source failed, Audio Streaming is in progress.</source>
        <translation>Taktquelle nicht geändert: Audio-Streaming läuft.</translation>
    </message>
    <message>
        <source>Select Clock Source failed.</source>
        <translation>Taktquelle konnte nicht geändert werden.</translation>
    </message>
    <message>
        <source>%d.%d kHz</source>
        <extracomment>Whole kilohertz and the tenths digit.</extracomment>
        <translation>%1,%2 kHz</translation>
    </message>
    <message>
        <source>    Minimum latency</source>
        <translation>    Minimale Latenz</translation>
    </message>
    <message>
        <source>    Low latency</source>
        <translation>    Niedrige Latenz</translation>
    </message>
    <message>
        <source>    Standard</source>
        <translation>    Standard</translation>
    </message>
    <message>
        <source>    Relaxed</source>
        <translation>    Entspannt</translation>
    </message>
    <message>
        <source>    Reliable</source>
        <translation>    Zuverlässig</translation>
    </message>
    <message>
        <source>    Safe</source>
        <translation>    Sicher</translation>
    </message>
    <message>
        <source> %4u samples</source>
        <extracomment>The number comes padded so that the digits line up; keep the space before it.</extracomment>
        <translation> %1 Samples</translation>
    </message>
    <message>
        <source> %5u samples</source>
        <translation> %1 Samples</translation>
    </message>
    <message>
        <source> %6u samples</source>
        <translation> %1 Samples</translation>
    </message>
    <message>
        <source>ASIO Buffer Size Too Small</source>
        <translation>ASIO-Puffer zu klein</translation>
    </message>
    <message>
        <source>At %u Hz sampling rate the selected ASIO buffer size is too small for the current USB streaming mode. To avoid audio distortions, you should select a larger ASIO buffer size, larger than %u samples.</source>
        <extracomment>Sampling rate in Hz, smallest buffer size in samples.</extracomment>
        <translation>Bei einer Abtastrate von %1 Hz ist die gewählte ASIO-Puffergröße für die aktuelle Tiefe des USB-Stream-Puffers zu klein. Wählen Sie einen größeren ASIO-Puffer mit mehr als %2 Samples, um Störgeräusche und Aussetzer zu vermeiden.</translation>
    </message>
    <message>
        <source>%llu.%u ms</source>
        <extracomment>Whole milliseconds and the tenths digit.</extracomment>
        <translation>%1,%2 ms</translation>
    </message>
    <message>
        <source>Copy the versions, devices and settings to the clipboard.</source>
        <translation>Kopiert Versionen, Geräte und Einstellungen in die Zwischenablage.</translation>
    </message>
    <message>
        <source>Diagnostics copied to the clipboard.</source>
        <translation>Diagnosedaten in die Zwischenablage kopiert.</translation>
    </message>
    <message>
        <source>%s: %s</source>
        <extracomment>A label and its value.</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>not available (error 0x%08X)</source>
        <extracomment>Said of a value the driver did not give: its status in hexadecimal.</extracomment>
        <translation>nicht verfügbar (Fehler 0x%1)</translation>
    </message>
    <message>
        <source>Control panel version</source>
        <translation>Version des Bedienfelds</translation>
    </message>
    <message>
        <source>Driver interface version</source>
        <translation>Version der Treiberschnittstelle</translation>
    </message>
    <message>
        <source>Driver version</source>
        <translation>Treiberversion</translation>
    </message>
    <message>
        <source>Device %u</source>
        <extracomment>The device&apos;s place in the list, from 1.</extracomment>
        <translation>Gerät %1</translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>Geräte-ID</translation>
    </message>
    <message>
        <source>Ranking</source>
        <translation>Rang</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Angeschlossen</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>Clock source</source>
        <translation>Taktquelle</translation>
    </message>
    <message>
        <source>Sampling rate selection mode</source>
        <translation>Wahl der Abtastrate</translation>
    </message>
    <message>
        <source>automatic</source>
        <translation>automatisch</translation>
    </message>
    <message>
        <source>manual</source>
        <translation>manuell</translation>
    </message>
    <message>
        <source>unknown (%u)</source>
        <extracomment>A selection mode the panel has no name for.</extracomment>
        <translation>unbekannt (%1)</translation>
    </message>
    <message>
        <source>Sampling rate</source>
        <translation>Abtastrate</translation>
    </message>
    <message>
        <source>Stream buffer depth</source>
        <translation>Tiefe des Stream-Puffers</translation>
    </message>
    <message>
        <source>ASIO buffer depth</source>
        <translation>Tiefe des ASIO-Puffers</translation>
    </message>
    <message>
        <source>ASIO latency</source>
        <translation>ASIO-Latenz</translation>
    </message>
    <message>
        <source>Drop outs detected</source>
        <translation>Erkannte Aussetzer</translation>
    </message>
    <message>
        <source>not connected (state %u)</source>
        <extracomment>A stream plug in neither the connected nor the failed state.</extracomment>
        <translation>nicht verbunden (Zustand %1)</translation>
    </message>
    <message>
        <source>%d Device(s) connected.</source>
        <extracomment>The number of devices connected, in the status bar.</extracomment>
        <translation>%1 Gerät(e) angeschlossen.</translation>
    </message>
    <message>
        <source>%s: successfully connected
   Isochronous stream number: %u
   %s</source>
        <extracomment>A connected plug&apos;s description: the plug&apos;s title (such as &quot;AudioOutPlug&quot;; in gendered languages the words agree with it), its stream number and, on the last line, the supported sampling rates. Keep the three spaces that indent the second and third lines.</extracomment>
        <translation>%1: erfolgreich verbunden
   Nummer des isochronen Streams: %2
   %3</translation>
    </message>
    <message>
        <source>%s: connect failed (%s)</source>
        <extracomment>A plug that failed to connect: the plug&apos;s title (such as &quot;AudioOutPlug&quot;; in gendered languages the words agree with it) and the driver&apos;s status.</extracomment>
        <translation>%1: Fehler (%2)</translation>
    </message>
    <message>
        <source>Supported sampling rates (Hz): %s</source>
        <extracomment>The list of rates, each followed by two spaces, the current one in brackets.</extracomment>
        <translation>Unterstützte Abtastraten (Hz): %1</translation>
    </message>
    <message>
        <source>connected (%u)</source>
        <extracomment>A list cell under a plug&apos;s column (&quot;Audio Out Plug&quot;; in gendered languages the word agrees with it): the plug is connected on this stream number.</extracomment>
        <translation>verbunden (%1)</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Operating system</source>
        <translation>Betriebssystem</translation>
    </message>
    <message>
        <source>Kernel</source>
        <translation>Kernel</translation>
    </message>
    <message>
        <source>Qt version</source>
        <translation>Qt-Version</translation>
    </message>
    <message>
        <source>Desktop platform</source>
        <translation>Desktop-Plattform</translation>
    </message>
    <message>
        <source>Driver</source>
        <translation>Treiber</translation>
    </message>
    <message>
        <source>not named by the driver</source>
        <translation>vom Treiber nicht genannt</translation>
    </message>
    <message>
        <source>substitute driver (merlox-usb-sim)</source>
        <translation>Ersatztreiber (merlox-usb-sim)</translation>
    </message>
    <message>
        <source>Linux driver service (merlox-usbd), PipeWire not connected</source>
        <translation>Linux-Treiberdienst (merlox-usbd), PipeWire nicht verbunden</translation>
    </message>
    <message>
        <source>Linux driver service (merlox-usbd), PipeWire %u.%u.%u</source>
        <extracomment>PipeWire&apos;s major, minor and micro version.</extracomment>
        <translation>Linux-Treiberdienst (merlox-usbd), PipeWire %1.%2.%3</translation>
    </message>
    <message>
        <source>The driver refused the new device name: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Der Treiber lehnt den neuen Gerätenamen ab: %1.</translation>
    </message>
    <message>
        <source>The driver refused the new device ranking: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Der Treiber lehnt die neue Gerätereihenfolge ab: %1.</translation>
    </message>
    <message>
        <source>The driver refused the new channel name: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Der Treiber lehnt den neuen Kanalnamen ab: %1.</translation>
    </message>
    <message>
        <source>The driver refused the new clock master: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Der Treiber lehnt den neuen Taktgeber ab: %1.</translation>
    </message>
    <message>
        <source>The driver refused the new stream buffer depth: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Der Treiber lehnt die neue Stream-Puffertiefe ab: %1.</translation>
    </message>
    <message>
        <source>The driver refused the new ASIO buffer depth: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Der Treiber lehnt die neue ASIO-Puffertiefe ab: %1.</translation>
    </message>
    <message>
        <source>%s (%u)</source>
        <extracomment>A status in words and its decimal code; ends a sentence.</extracomment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%s (0x%08X)</source>
        <extracomment>A status in words and its hexadecimal code; ends a sentence.</extracomment>
        <translation>%1 (0x%2)</translation>
    </message>
    <message>
        <source>error %u</source>
        <extracomment>A status the panel has no words for, in decimal; ends a sentence.</extracomment>
        <translation>Fehler %1</translation>
    </message>
    <message>
        <source>error 0x%08X</source>
        <extracomment>A status the panel has no words for, in hexadecimal; ends a sentence.</extracomment>
        <translation>Fehler 0x%1</translation>
    </message>
    <message>
        <source>driver not found</source>
        <translation>Treiber nicht gefunden</translation>
    </message>
    <message>
        <source>access denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>not ready</source>
        <translation>nicht bereit</translation>
    </message>
    <message>
        <source>general failure</source>
        <translation>allgemeiner Fehler</translation>
    </message>
    <message>
        <source>not supported</source>
        <translation>nicht unterstützt</translation>
    </message>
    <message>
        <source>value not accepted</source>
        <translation>Wert nicht angenommen</translation>
    </message>
    <message>
        <source>no answer in time</source>
        <translation>keine Antwort</translation>
    </message>
    <message>
        <source>The driver refused the new ASIO display names: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Der Treiber lehnt die neuen ASIO-Anzeigenamen ab: %1.</translation>
    </message>
    <message>
        <source>The driver refused the new rate selection mode: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Der Treiber lehnt die neue Art der Ratenwahl ab: %1.</translation>
    </message>
    <message>
        <source>device gone</source>
        <translation>Gerät nicht mehr da</translation>
    </message>
    <message>
        <source>driver not open</source>
        <translation>Treiber nicht geöffnet</translation>
    </message>
    <message>
        <source>wrong interface version</source>
        <translation>falsche Schnittstellenversion</translation>
    </message>
    <message>
        <source>audio is streaming</source>
        <translation>Audio-Streaming läuft</translation>
    </message>
</context>
</TS>
