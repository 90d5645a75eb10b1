<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>DialogTemplates</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Isochronous Streaming</source>
        <translation>Streaming isochrone</translation>
    </message>
    <message>
        <source>Stream buffer depth:</source>
        <translation>Profondeur du tampon de flux&#xa0;:</translation>
    </message>
    <message>
        <source>Audio Buffers</source>
        <translation>Tampons audio</translation>
    </message>
    <message>
        <source>ASIO buffer depth:</source>
        <translation>Profondeur du tampon ASIO&#xa0;:</translation>
    </message>
    <message>
        <source>ASIO Statistics</source>
        <translation>Statistiques ASIO</translation>
    </message>
    <message>
        <source>Drop outs detected:</source>
        <translation>Décrochages détectés&#xa0;:</translation>
    </message>
    <message>
        <source>Edit Device Name</source>
        <translation>Renommer le périphérique</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Appliquer</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Bas</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Haut</translation>
    </message>
    <message>
        <source>Include device name in
ASIO display name</source>
        <translation>Nom du périphérique
dans le nom ASIO</translation>
    </message>
    <message>
        <source>Hardware name of selected channel:</source>
        <translation>Nom matériel du canal choisi&#xa0;:</translation>
    </message>
    <message>
        <source>Edit Channel Name</source>
        <translation>Renommer le canal</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Nom du périphérique</translation>
    </message>
    <message>
        <source>Channel name</source>
        <translation>Nom du canal</translation>
    </message>
    <message>
        <source>Automatic Mode</source>
        <translation>Automatique</translation>
    </message>
    <message>
        <source>Manual Mode</source>
        <translation>Manuel</translation>
    </message>
    <message>
        <source>PC is clock master</source>
        <translation>Le PC est maître d’horloge</translation>
    </message>
    <message>
        <source>Device is clock master</source>
        <translation>Le périphérique est maître d’horloge</translation>
    </message>
    <message>
        <source>Sampling Rate Selection Mode</source>
        <translation>Choix de la fréquence d’échantillonnage</translation>
    </message>
    <message>
        <source>Clock master</source>
        <translation>Maître d’horloge</translation>
    </message>
    <message>
        <source>Sampling Rate</source>
        <translation>Fréquence d’échantillonnage</translation>
    </message>
    <message>
        <source>Clock Source</source>
        <translation>Source d’horloge</translation>
    </message>
    <message>
        <source>About Control Panel</source>
        <translation>À propos du panneau de configuration</translation>
    </message>
</context>
<context>
    <name>Menus</name>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fermer</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;About Control Panel...</source>
        <translation>À &amp;propos du panneau de configuration…</translation>
    </message>
    <message>
        <source>Copy &amp;Diagnostics</source>
        <translation>Copier le &amp;diagnostic</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Info</source>
        <translation>&amp;Infos</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Ouvrir</translation>
    </message>
</context>
<context>
    <name>Strings</name>
    <message>
        <source>Hide the application in the task bar.</source>
        <translation>Masque le programme dans la barre des tâches.</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Prêt</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Périphériques</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Input Channels</source>
        <translation>Canaux d’entrée</translation>
    </message>
    <message>
        <source>Output Channels</source>
        <translation>Canaux de sortie</translation>
    </message>
    <message>
        <source>Streams</source>
        <translation>Flux</translation>
    </message>
    <message>
        <source>Synchronisation</source>
        <translation>Synchronisation</translation>
    </message>
    <message>
        <source>An invalid argument was encountered.</source>
        <translation>Un argument non valide a été rencontré.</translation>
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
        <translation>%1&#xa0;: %2

 - Version de l’interface du pilote %3.%4

 - Version du pilote %5.%6.%7

%8</translation>
    </message>
    <message>
        <source>%s: %s

%s
</source>
        <extracomment>Title, version, the driver maker&apos;s copyright line.</extracomment>
        <translation>%1&#xa0;: %2

%3
</translation>
    </message>
    <message>
        <source>USB audio driver, copyright (C) 2026 Merlox Audio</source>
        <translation>Pilote audio USB, copyright (C) 2026 Merlox Audio</translation>
    </message>
    <message>
        <source>Control panel, copyright (C) 2026 Merlox Audio</source>
        <translation>Panneau de configuration, copyright (C) 2026 Merlox Audio</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Nom du périphérique</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Numéro de série</translation>
    </message>
    <message>
        <source>Channel name</source>
        <translation>Nom du canal</translation>
    </message>
    <message>
        <source>ASIO display name</source>
        <translation>Nom affiché ASIO</translation>
    </message>
    <message>
        <source>Use Up and Down buttons to change device ranking and press Apply to store settings.
Device ranking defines the order of channels shown in ASIO hosts.</source>
        <translation>Changez l’ordre des périphériques avec « Haut » et « Bas », puis enregistrez-le avec « Appliquer ».
Cet ordre détermine celui des canaux dans les hôtes ASIO.</translation>
    </message>
    <message>
        <source>Audio Out Plug</source>
        <translation>Sortie audio</translation>
    </message>
    <message>
        <source>Audio In Plug</source>
        <translation>Entrée audio</translation>
    </message>
    <message>
        <source>Synch Out Plug</source>
        <translation>Sortie synchro</translation>
    </message>
    <message>
        <source>Synch In Plug</source>
        <translation>Entrée synchro</translation>
    </message>
    <message>
        <source>AudioOutPlug</source>
        <translation>Sortie audio</translation>
    </message>
    <message>
        <source>AudioInPlug</source>
        <translation>Entrée audio</translation>
    </message>
    <message>
        <source>SynchOutPlug</source>
        <translation>Sortie synchro</translation>
    </message>
    <message>
        <source>SynchInPlug</source>
        <translation>Entrée synchro</translation>
    </message>
    <message>
        <source>connect failed</source>
        <translation>échec</translation>
    </message>
    <message>
        <source>Error code</source>
        <translation>Code d’erreur</translation>
    </message>
    <message>
        <source>Negative response for an FCP request.</source>
        <translation>Réponse négative à une requête FCP.</translation>
    </message>
    <message>
        <source>Bandwidth allocation failed.</source>
        <translation>Échec de l’allocation de bande passante.</translation>
    </message>
    <message>
        <source>Channel allocation failed.</source>
        <translation>Échec de l’allocation du canal.</translation>
    </message>
    <message>
        <source>ISO resource allocation failed.</source>
        <translation>Échec de l’allocation des ressources ISO.</translation>
    </message>
    <message>
        <source>Start streaming failed.</source>
        <translation>Échec du démarrage du streaming.</translation>
    </message>
    <message>
        <source>Channel number has changed because of bus reset.</source>
        <translation>Le numéro de canal a changé après une réinitialisation du bus.</translation>
    </message>
    <message>
        <source>Selected sampling rate not supported.</source>
        <translation>Fréquence d’échantillonnage choisie non prise en charge.</translation>
    </message>
    <message>
        <source>unknown  </source>
        <translation>inconnue  </translation>
    </message>
    <message>
        <source>%s 0x%08X: %s</source>
        <extracomment>&quot;Error code&quot;, the status in hexadecimal, the status in words.</extracomment>
        <translation>%1 0x%2&#xa0;: %3</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Select Sample Rate failed, Audio Streaming is in progress.</source>
        <translation>Impossible de changer la fréquence d’échantillonnage&#xa0;: le streaming audio est en cours.</translation>
    </message>
    <message>
        <source>Select Sample Rate failed.</source>
        <translation>Impossible de changer la fréquence d’échantillonnage.</translation>
    </message>
    <message>
        <source>Select Clock Source failed, Audio Streaming is in progress.</source>
        <translation>Impossible de changer la source d’horloge&#xa0;: le streaming audio est en cours.</translation>
    </message>
    <message>
        <source>Select Clock Source failed.</source>
        <translation>Impossible de changer la source d’horloge.</translation>
    </message>
    <message>
        <source>%d.%d kHz</source>
        <extracomment>Whole kilohertz and the tenths digit.</extracomment>
        <translation>%1,%2 kHz</translation>
    </message>
    <message>
        <source>    Minimum latency</source>
        <translation>    Latence minimale</translation>
    </message>
    <message>
        <source>    Low latency</source>
        <translation>    Latence faible</translation>
    </message>
    <message>
        <source>    Standard</source>
        <translation>    Standard</translation>
    </message>
    <message>
        <source>    Relaxed</source>
        <translation>    Détendu</translation>
    </message>
    <message>
        <source>    Reliable</source>
        <translation>    Fiable</translation>
    </message>
    <message>
        <source>    Safe</source>
        <translation>    Sûr</translation>
    </message>
    <message>
        <source> %4u samples</source>
        <extracomment>The number comes padded so that the digits line up; keep the space before it.</extracomment>
        <translation> %1 échantillons</translation>
    </message>
    <message>
        <source> %5u samples</source>
        <translation> %1 échantillons</translation>
    </message>
    <message>
        <source> %6u samples</source>
        <translation> %1 échantillons</translation>
    </message>
    <message>
        <source>ASIO Buffer Size Too Small</source>
        <translation>Tampon ASIO trop petit</translation>
    </message>
    <message>
        <source>At %u Hz sampling rate the selected ASIO buffer size is too small for the current USB streaming mode. To avoid audio distortions, you should select a larger ASIO buffer size, larger than %u samples.</source>
        <extracomment>Sampling rate in Hz, smallest buffer size in samples.</extracomment>
        <translation>À une fréquence d’échantillonnage de %1 Hz, la taille de tampon ASIO choisie est trop petite pour la profondeur actuelle du tampon de flux USB. Pour éviter les distorsions audio, choisissez un tampon ASIO plus grand, de plus de %2 échantillons.</translation>
    </message>
    <message>
        <source>%llu.%u ms</source>
        <extracomment>Whole milliseconds and the tenths digit.</extracomment>
        <translation>%1,%2 ms</translation>
    </message>
    <message>
        <source>Copy the versions, devices and settings to the clipboard.</source>
        <translation>Copie les versions, les périphériques et les réglages dans le presse-papiers.</translation>
    </message>
    <message>
        <source>Diagnostics copied to the clipboard.</source>
        <translation>Diagnostic copié dans le presse-papiers.</translation>
    </message>
    <message>
        <source>%s: %s</source>
        <extracomment>A label and its value.</extracomment>
        <translation>%1&#xa0;: %2</translation>
    </message>
    <message>
        <source>not available (error 0x%08X)</source>
        <extracomment>Said of a value the driver did not give: its status in hexadecimal.</extracomment>
        <translation>non disponible (erreur 0x%1)</translation>
    </message>
    <message>
        <source>Control panel version</source>
        <translation>Version du panneau de configuration</translation>
    </message>
    <message>
        <source>Driver interface version</source>
        <translation>Version de l’interface du pilote</translation>
    </message>
    <message>
        <source>Driver version</source>
        <translation>Version du pilote</translation>
    </message>
    <message>
        <source>Device %u</source>
        <extracomment>The device&apos;s place in the list, from 1.</extracomment>
        <translation>Périphérique %1</translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>Identifiant du périphérique</translation>
    </message>
    <message>
        <source>Ranking</source>
        <translation>Rang</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>oui</translation>
    </message>
    <message>
        <source>Clock source</source>
        <translation>Source d’horloge</translation>
    </message>
    <message>
        <source>Sampling rate selection mode</source>
        <translation>Choix de la fréquence d’échantillonnage</translation>
    </message>
    <message>
        <source>automatic</source>
        <translation>automatique</translation>
    </message>
    <message>
        <source>manual</source>
        <translation>manuel</translation>
    </message>
    <message>
        <source>unknown (%u)</source>
        <extracomment>A selection mode the panel has no name for.</extracomment>
        <translation>inconnu (%1)</translation>
    </message>
    <message>
        <source>Sampling rate</source>
        <translation>Fréquence d’échantillonnage</translation>
    </message>
    <message>
        <source>Stream buffer depth</source>
        <translation>Profondeur du tampon de flux</translation>
    </message>
    <message>
        <source>ASIO buffer depth</source>
        <translation>Profondeur du tampon ASIO</translation>
    </message>
    <message>
        <source>ASIO latency</source>
        <translation>Latence ASIO</translation>
    </message>
    <message>
        <source>Drop outs detected</source>
        <translation>Décrochages détectés</translation>
    </message>
    <message>
        <source>not connected (state %u)</source>
        <extracomment>A stream plug in neither the connected nor the failed state.</extracomment>
        <translation>non connecté (état %1)</translation>
    </message>
    <message>
        <source>%d Device(s) connected.</source>
        <extracomment>The number of devices connected, in the status bar.</extracomment>
        <translation>%1 périphérique(s) connecté(s).</translation>
    </message>
    <message>
        <source>%s: successfully connected
   Isochronous stream number: %u
   %s</source>
        <extracomment>A connected plug&apos;s description: the plug&apos;s title (such as &quot;AudioOutPlug&quot;; in gendered languages the words agree with it), its stream number and, on the last line, the supported sampling rates. Keep the three spaces that indent the second and third lines.</extracomment>
        <translation>%1&#xa0;: connectée avec succès
   Numéro du flux isochrone&#xa0;: %2
   %3</translation>
    </message>
    <message>
        <source>%s: connect failed (%s)</source>
        <extracomment>A plug that failed to connect: the plug&apos;s title (such as &quot;AudioOutPlug&quot;; in gendered languages the words agree with it) and the driver&apos;s status.</extracomment>
        <translation>%1&#xa0;: échec (%2)</translation>
    </message>
    <message>
        <source>Supported sampling rates (Hz): %s</source>
        <extracomment>The list of rates, each followed by two spaces, the current one in brackets.</extracomment>
        <translation>Fréquences d’échantillonnage prises en charge (Hz)&#xa0;: %1</translation>
    </message>
    <message>
        <source>connected (%u)</source>
        <extracomment>A list cell under a plug&apos;s column (&quot;Audio Out Plug&quot;; in gendered languages the word agrees with it): the plug is connected on this stream number.</extracomment>
        <translation>connectée (%1)</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Operating system</source>
        <translation>Système d’exploitation</translation>
    </message>
    <message>
        <source>Kernel</source>
        <translation>Noyau</translation>
    </message>
    <message>
        <source>Qt version</source>
        <translation>Version de Qt</translation>
    </message>
    <message>
        <source>Desktop platform</source>
        <translation>Plateforme du bureau</translation>
    </message>
    <message>
        <source>Driver</source>
        <translation>Pilote</translation>
    </message>
    <message>
        <source>not named by the driver</source>
        <translation>non indiqué par le pilote</translation>
    </message>
    <message>
        <source>substitute driver (merlox-usb-sim)</source>
        <translation>pilote de substitution (merlox-usb-sim)</translation>
    </message>
    <message>
        <source>Linux driver service (merlox-usbd), PipeWire not connected</source>
        <translation>service pilote Linux (merlox-usbd), PipeWire non connecté</translation>
    </message>
    <message>
        <source>Linux driver service (merlox-usbd), PipeWire %u.%u.%u</source>
        <extracomment>PipeWire&apos;s major, minor and micro version.</extracomment>
        <translation>service pilote Linux (merlox-usbd), PipeWire %1.%2.%3</translation>
    </message>
    <message>
        <source>The driver refused the new device name: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Le pilote refuse le nouveau nom du périphérique : %1.</translation>
    </message>
    <message>
        <source>The driver refused the new device ranking: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Le pilote refuse le nouvel ordre des périphériques : %1.</translation>
    </message>
    <message>
        <source>The driver refused the new channel name: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Le pilote refuse le nouveau nom du canal : %1.</translation>
    </message>
    <message>
        <source>The driver refused the new clock master: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Le pilote refuse le nouveau maître d’horloge : %1.</translation>
    </message>
    <message>
        <source>The driver refused the new stream buffer depth: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Le pilote refuse cette profondeur de tampon de flux : %1.</translation>
    </message>
    <message>
        <source>The driver refused the new ASIO buffer depth: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Le pilote refuse cette profondeur de tampon ASIO : %1.</translation>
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
        <translation>erreur %1</translation>
    </message>
    <message>
        <source>error 0x%08X</source>
        <extracomment>A status the panel has no words for, in hexadecimal; ends a sentence.</extracomment>
        <translation>erreur 0x%1</translation>
    </message>
    <message>
        <source>driver not found</source>
        <translation>pilote introuvable</translation>
    </message>
    <message>
        <source>access denied</source>
        <translation>accès refusé</translation>
    </message>
    <message>
        <source>not ready</source>
        <translation>pas prêt</translation>
    </message>
    <message>
        <source>general failure</source>
        <translation>échec général</translation>
    </message>
    <message>
        <source>not supported</source>
        <translation>non pris en charge</translation>
    </message>
    <message>
        <source>value not accepted</source>
        <translation>valeur refusée</translation>
    </message>
    <message>
        <source>no answer in time</source>
        <translation>pas de réponse</translation>
    </message>
    <message>
        <source>The driver refused the new ASIO display names: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Le pilote refuse les nouveaux noms ASIO : %1.</translation>
    </message>
    <message>
        <source>The driver refused the new rate selection mode: %s.</source>
        <extracomment>The reason: a status in words with its code, or the code alone.</extracomment>
        <translation>Le pilote refuse ce mode de choix de fréquence : %1.</translation>
    </message>
    <message>
        <source>device gone</source>
        <translation>périphérique disparu</translation>
    </message>
    <message>
        <source>driver not open</source>
        <translation>pilote non ouvert</translation>
    </message>
    <message>
        <source>wrong interface version</source>
        <translation>interface incompatible</translation>
    </message>
    <message>
        <source>audio is streaming</source>
        <translation>flux audio actif</translation>
    </message>
</context>
</TS>
