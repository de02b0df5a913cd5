<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>Zrušit</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>Hledání aktualizací...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>Hledání aktualizací</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>Zrušit</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Stahování...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>Zbývající čas</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>Používáte nejnovější verzi</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Pokračovat</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Aktuální verze</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>Stahování dokončeno!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>Stahování se nezdařilo!</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>Balíček aktualizace nelze ověřit.</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>Na disku není dost volného místa.</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>Jiná aktualizace tohoto produktu již probíhá.</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>Aktualizaci nelze bezpečně uložit do %1: patří jinému uživateli nebo ji jiný uživatel může měnit.</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>Instalační program nelze spustit.</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>Server aktualizací nepopsal aktualizaci úplně.</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>Instalace vyžaduje restart programu. Opravdu chcete pokračovat?</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Později</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>Ověřte, že síťové připojení funguje, a zkuste to znovu.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Ukončit</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Opakovat</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>Kontrola aktualizací se nezdařila!</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>Domů</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Ukončit</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>Je k dispozici nová verze.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zavřít</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Poznámky k vydání</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>Datum vydání</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>Aktualizace softwaru</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualizovat</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Verze</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 minuta</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 sekunda</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>přibližně %1 hod.</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>přibližně hodina</translation>
    </message>
</context>
</TS>
