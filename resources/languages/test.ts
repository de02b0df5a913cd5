<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>FramelessWindow</name>
    <message>
        <source>Lumora toolkit</source>
        <translation>Lumora-Toolkit#</translation>
    </message>
</context>
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler#</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>Buscando actualizaciones...#</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>Recherche de mises à jour#</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>Cancelar#</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Download in corso...#</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>Resterende tijd#</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>Du använder redan den senaste versionen#</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Pokračovat#</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Текущая версия#</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>اكتمل التنزيل!#</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>डाउनलोड विफल रहा!#</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>Das Update-Paket konnte nicht überprüft werden.#</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>L’espace disque disponible est insuffisant.#</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>Un altro aggiornamento di questo prodotto è già in corso.#</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>L&apos;aggiornamento non può essere conservato in modo sicuro in %1: appartiene a un altro utente o un altro utente può modificarlo.#</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>Het installatieprogramma kon niet worden gestart.#</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>El servidor de actualizaciones no ha descrito la actualización por completo.#</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>Program perlu dimulai ulang untuk menyelesaikan instalasi. Lanjutkan sekarang?#</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Kemudian#</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ตกลง#</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>Lütfen ağ bağlantınızın çalıştığından emin olun ve yeniden deneyin.#</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了#</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>다시 시도#</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>Kontrola aktualizací se nezdařila!#</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>主页#</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>結束#</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>Eine neue Version ist verfügbar.#</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer#</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Versionshinweise#</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>Fecha de publicación#</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>Atualização de software#</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aggiorna#</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versie#</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1 minuter#</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 s#</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 минута#</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>ثانية واحدة#</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>लगभग %1 घंटे#</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>sekitar satu jam#</translation>
    </message>
</context>
</TS>
