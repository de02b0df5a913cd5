<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>Ricerca di aggiornamenti...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>Ricerca di aggiornamenti</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Download in corso...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>Tempo rimanente</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>La versione in uso è già la più recente</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continua</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Versione attuale</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>Download completato!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>Download non riuscito!</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>Impossibile verificare il pacchetto di aggiornamento.</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>Lo spazio libero su disco non è sufficiente.</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>Un altro aggiornamento di questo prodotto è già in corso.</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>L&apos;aggiornamento non può essere conservato in modo sicuro in %1: appartiene a un altro utente o un altro utente può modificarlo.</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>Impossibile avviare il programma di installazione.</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>Il server degli aggiornamenti non ha descritto l’aggiornamento per intero.</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>L&apos;installazione richiede il riavvio del programma. Continuare?</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Più tardi</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>Verificare che la connessione di rete funzioni e riprovare.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Esci</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Riprova</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>Controllo degli aggiornamenti non riuscito!</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>Pagina iniziale</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Esci</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>È disponibile una nuova versione.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Chiudi</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Note di rilascio</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>Data di rilascio</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>Aggiornamento software</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aggiorna</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versione</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1 minuti</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 secondi</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 minuto</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 secondo</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>circa %1 ore</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>circa un&apos;ora</translation>
    </message>
</context>
</TS>
