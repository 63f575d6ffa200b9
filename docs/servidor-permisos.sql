-- What the PCs' roles may do in a cellar on a PostgreSQL server, and nothing more.
--
-- Run it once in the cellar's database, after corvan-mkdb has made the cellar, as the role that
-- owns the database (corvan_admin), naming the PCs' group role:
--
--     psql "host=bodega.lan dbname=corvan user=corvan_admin sslmode=verify-full" \
--          -v grupo=corvan -f servidor-permisos.sql
--
-- Every PC logs in with a role of its own that is a member of the group (see docs/servidor.md).
--
-- It may be run again at any time, and must be after corvan-mkdb --actualizar, so that the
-- group gets the grants of the tables an update adds.

-- Nobody else may connect, make temporary tables or use the schema; the group may connect and
-- use the schema, and makes no temporary table either.
SET corvan.grupo TO :'grupo';
DO $$ BEGIN
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I', current_database(), current_setting('corvan.grupo'));
END $$;
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO :"grupo";

-- The reads and writes the program makes: no DELETE (the program retires lots and barrels, it
-- never deletes a row), no UPDATE of what a download stored.
GRANT SELECT ON DatosPropietario, Operadores, Lotes, Barricas, Equipos, Descargas,
                DetalleDosis, DetalleLotes, DetalleIndividual TO :"grupo";
GRANT INSERT, UPDATE ON DatosPropietario, Operadores, Lotes, Barricas TO :"grupo";
GRANT INSERT ON Equipos, Descargas, DetalleDosis, DetalleLotes, DetalleIndividual TO :"grupo";
GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO :"grupo";
-- The marks of the downloads whose device's log is not cleared yet: each download adds its own,
-- and they go once that log is cleared.
GRANT SELECT, INSERT, DELETE ON DescargasSinBorrar TO :"grupo";
-- The device's tables kept before the program writes over them: each write adds one, and only
-- the newest of each device are kept.
GRANT SELECT, INSERT, DELETE ON TablasGuardadas TO :"grupo";

-- Row 0 of DatosPropietario holds the cellar's version: the PCs read it and never write it (an
-- UPDATE of it changes no row). The owner, and so corvan-mkdb, is not bound by these policies.
ALTER TABLE DatosPropietario ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS corvan_lee ON DatosPropietario;
DROP POLICY IF EXISTS corvan_anade ON DatosPropietario;
DROP POLICY IF EXISTS corvan_cambia ON DatosPropietario;
CREATE POLICY corvan_lee ON DatosPropietario FOR SELECT TO :"grupo" USING (true);
CREATE POLICY corvan_anade ON DatosPropietario FOR INSERT TO :"grupo" WITH CHECK (ID <> 0);
CREATE POLICY corvan_cambia ON DatosPropietario FOR UPDATE TO :"grupo" USING (ID <> 0) WITH CHECK (ID <> 0);
