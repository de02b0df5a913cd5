<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>FramelessWindow</name>
    <message>
        <source>Lumora toolkit</source>
        <translation>Kit de herramientas Lumora</translation>
    </message>
</context>
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>Buscando actualizaciones...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>Buscando actualizaciones</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Descargando...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>Tiempo restante</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>Ya está usando la versión más reciente</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuar</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Versión actual</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>¡Descarga completada!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>¡Error en la descarga!</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>No se ha podido verificar el paquete de actualización.</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>No hay suficiente espacio libre en el disco.</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>Ya hay otra actualización de este producto en curso.</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>La actualización no se puede guardar de forma segura en %1: pertenece a otro usuario o este puede modificarla.</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>No se ha podido iniciar el instalador.</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>El servidor de actualizaciones no ha descrito la actualización por completo.</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>La instalación requiere reiniciar el programa. ¿Desea continuar?</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Más tarde</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>Compruebe que su conexión de red funciona e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>¡Error al buscar actualizaciones!</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>Inicio</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>Hay una nueva versión disponible.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Notas de la versión</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>Fecha de publicación</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>Actualización de software</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versión</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1 minutos</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 segundos</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 minuto</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 segundo</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>aproximadamente %1 horas</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>aproximadamente una hora</translation>
    </message>
</context>
</TS>
